// The server of a PPTP or L2TP tunnel over a physical interface with a static
// address.
#pragma once

#include "platform/utils/wan_types.h"

namespace wan {

// Gives ifname `wan_ipaddr`/`wan_netmask`; resolves `<p>_server_name` into
// `<p>_server_ip` through host routes to the DNS servers and a temporary
// default route via `<p>_wan_gateway` (both removed again); then routes the
// server via that gateway unless it is 0.0.0.0, and keeps the gateway in
// `wan_gateway_buf` for the tunnel's down handler.
void resolve_tunnel_server_statically(const WanType &tunnel, const char *ifname);

}  // namespace wan
