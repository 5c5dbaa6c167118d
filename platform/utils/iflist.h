// Interface lists and the configured values of one interface.
#pragma once

#include <string>

// Blank-separated names of the kernel's interfaces (index order) that begin
// with prefix; every interface when prefix is null or empty.
std::string getIfList(const char *prefix);
// Blank-separated names of all network interfaces.
std::string getIfLists();
// Blank-separated names that begin with prefix (any when null or empty):
// bridges only when bridges_only, else every interface; in the kernel's index
// order when index_order, else sorted by name; the loopback left out when
// skip_loopback.
std::string getIfListB(const char *prefix, bool bridges_only, bool index_order, bool skip_loopback);

// MTU to use for an interface, as decimal text: its "<if>_mtu" setting when
// that is a number from 68 to 65535, else the kernel's current MTU, else "1500".
std::string getMTU(const char *ifname);
// Transmit queue length, likewise from "<if>_txq" (0 to 100000), the current
// length, or "1000".
std::string getTXQ(const char *ifname);

// True when the interface exists and is administratively up.
bool ifisup(const char *ifname);
// The interface is a bridge / a VLAN interface (802.1Q or 802.1ad).
bool isbridge(const char *ifname);
bool isvlan(const char *ifname);
// A routed interface, one with a subnet of its own: "<if>_bridged" is "0",
// or the interface is itself a bridge.
bool is_routed_iface(const char *ifname);
// The interface's IPv4 address as dotted text; "" when it has none.
std::string osl_ifaddr(const char *ifname);
