// Interface parameters through the kernel's interface ioctls: MTU, and the
// IPv4 address, netmask and point-to-point peer of an interface.
#pragma once

#include <string>

// SIOCSIFMTU; 0 on success, -1 (errno set) otherwise.
int set_mtu(const char *ifname, int mtu);
// SIOCGIFADDR / SIOCGIFDSTADDR as dotted text; "" (errno set) when the
// interface has none or does not exist.
std::string get_ifaddr4(const char *ifname);
std::string get_ifpeer4(const char *ifname);
// The interface's IPv4 address with its prefix length ("192.168.1.1/24",
// SIOCGIFADDR and SIOCGIFNETMASK); "" when it has none or does not exist.
std::string get_ipfrominterface(const char *ifname);
