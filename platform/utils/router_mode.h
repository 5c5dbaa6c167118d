// What the router is configured to be: gateway or plain router, whether the
// WAN is usable, which radio is a station, whether multicast is forwarded.
// Answered from the settings, over the radios the wireless layer has.
#pragma once

#include <string>

// The router runs as a gateway (NAT, firewall): `wk_mode` is "gateway" or
// absent (the factory mode), or "olsr" with `olsrd_gateway` 1.
bool has_gateway();
// The WAN address is up and usable: the connection type is not "disabled"
// and the address is a valid IPv4 address other than 0.0.0.0.
bool wanactive(const char *wan_ipaddr);
// The interface of the first radio in a station mode ("sta", "wet",
// "apsta", "apstawet"), "" when no radio is a station.
std::string getSTA();
// Non-zero when multicast forwarding is on (`block_multicast` is "0").
int doMultiCast();
