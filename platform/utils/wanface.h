// The WAN as the WAN state settings and files tell it: which interface carries
// WAN traffic now, its address, and whether a link is up.
#pragma once

#include <string>

// The WAN face. PPP-carried types ("pppoe", "pppoe_dual", "pptp", "l2tp",
// and "3g" over a serial data port) run over `pppd_pppifname`, "ppp0" until
// the link reported its own; a mobile modem in direct-IP or MBIM mode over
// "wwan0". Every other type runs over the physical interface as configured
// now: the wireless client interface when a radio carries the WAN, else
// `wan_ifname` (never a `wan_iface` left by an earlier port or link).
std::string safe_get_wan_face();
// The physical interface under the WAN (the PPP link's carrier): the wireless
// client interface when a radio carries the WAN, else `wan_ifname`.
std::string get_wan_carrier();
// True for the connection types whose WAN face is a PPP interface.
bool wan_proto_is_ppp();
// The WAN address: `wan_ipaddr`, or for a tunnel (PPTP, L2TP) its own PPP
// address (`pptp_get_ip`, `l2tp_get_ip`) while the link is up; "0.0.0.0"
// when the WAN is disabled, a tunnel is down, or the value is no address.
std::string get_wan_ipaddr();
// Non-zero while WAN link `num` is up: link 0 is the main WAN (a PPP link
// while "/tmp/ppp/link" exists, any other type while it has an address),
// link 1 the second PPPoE connection ("/tmp/ppp/link_1").
int check_wan_link(int num);
