// Hardware addresses derived from the board's base address (board.h), for the
// LAN, the WAN and the radios alike.
#pragma once

#include <string>

// Default hardware address of the WAN: the board's base address, raised by
// one (with `port_swap` 1: `et1macaddr` when set, raised by one more), except
// on board family 48409 and with `wan_proto` "disabled". "" without a base.
std::string get_wan_default_mac();
// The base address other interface addresses derive from: the board's, or
// with `port_swap` 1 `et1macaddr` (when set) or the board's plus one.
std::string get_base_hwaddr();
// Decides `lan_hwaddr` and sets it on ifname.
void assign_lan_hwaddr(const char *ifname);
