/*
 * Looks up a tunnel server's name over a statically addressed interface, through routes that last
 * only as long as the query, and leaves the server's address in nvram for the tunnel start.
 */
#include "wan/tunnel_server.h"

#include <cstring>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/dns_list.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/netif.h"
#include "platform/utils/resolve.h"
#include "wan/wan_common.h"

namespace wan {

namespace {

constexpr size_t SERVER_BUF = 64;

// The tunnel's down handler restores the physical interface's default route
// from `wan_gateway_buf`, as it does for a gateway the DHCP lease gave.
void keep_underlay_gateway(const char *gw) {
    if (sv_valid_ipaddr(gw) && strcmp(gw, ANY_ADDR) != 0)
        nvram_set("wan_gateway_buf", gw);
    else
        nvram_unset("wan_gateway_buf");
}

}  // namespace

void resolve_tunnel_server_statically(const WanType &tunnel, const char *ifname) {
    std::string gw_key = tunnel_key(tunnel, "wan_gateway");
    const char *gw = nvram_safe_get(gw_key.c_str());
    ifconfig(ifname, IFUP, nvram_safe_get("wan_ipaddr"), nvram_safe_get("wan_netmask"));
    dns_to_resolv();
    add_dns_host_routes(ifname, gw);
    add_default_route(ifname, gw);
    std::string server = getIPFromName(setting_cut(tunnel_key(tunnel, "server_name").c_str(), SERVER_BUF).c_str());
    // The lookup needs both kinds of route, so they go only after getIPFromName has returned, in
    // the reverse order of their adding.
    del_default_route(ifname, gw);
    del_dns_host_routes(ifname, gw);
    nvram_set(tunnel_key(tunnel, "server_ip").c_str(), server.c_str());
    if (!nvram_match(gw_key.c_str(), ANY_ADDR))
        add_host_route(ifname, server.c_str(), gw);
    keep_underlay_gateway(gw);
}

}  // namespace wan
