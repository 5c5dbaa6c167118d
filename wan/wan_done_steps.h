// Steps of wan_done kept in their own files.
#pragma once

namespace wan {

// IPv6 on the WAN (`ipv6_enable` "1"): global addresses flushed, then the
// native, prefix-delegation or tunnel set-up of `ipv6_typ`, and the DHCPv6
// server restarted.
void setup_wan_ipv6(const char *ifname);
// With an IPv6-in-IPv4 tunnel on ifname: tells the tunnel broker the new
// address (and with the shaper on, builds the tunnel again).
void notify_ipv6_tunnel_broker(const char *ifname);
// The WAN and LAN addresses lie in one subnet (under either mask).
bool wan_lan_subnets_clash();

}  // namespace wan
