// The IPv6 steps of wan_done: router address on the LAN, router
// advertisements accepted on the WAN, the IPv6 default route, the DHCPv6
// client and server, the 6in4 tunnel rebuilt and its broker told.
#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/netaddr.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/utils/wan_types.h"
#include "wan/wan.h"
#include "wan/wan_common.h"
#include "wan/wan_done_steps.h"

namespace wan {

namespace {

constexpr int DEFAULT_PREFIX_LEN = 64;
constexpr size_t ADDR_BUF = 50;

void accept_router_advertisements(const char *ifname) {
    if (valid_ifname(ifname))
        writevaproc("2", "/proc/sys/net/ipv6/conf/%s/accept_ra", ifname);
}

void add_ipv6_default_route(const char *ifname) {
    if (valid_ifname(ifname))
        eval_va("ip", "route", "add", "::/0", "dev", ifname, "metric", "2048");
}

// `ipv6_addr`, else the prefix with its last group 1; "" when neither is an address.
std::string router_address() {
    const char *addr = nvram_safe_get("ipv6_addr");
    if (*addr)
        return valid_ipv6(addr) ? addr : "";
    const char *prefix = nvram_safe_get("ipv6_prefix");
    in6_addr a{};
    if (!*prefix || inet_pton(AF_INET6, prefix, &a) != 1)
        return "";
    a.s6_addr[14] = 0;
    a.s6_addr[15] = 1;
    char text[INET6_ADDRSTRLEN] = "";
    return inet_ntop(AF_INET6, &a, text, sizeof text) ? text : "";
}

void add_lan_router_address() {
    std::string addr = router_address();
    if (addr.empty())
        return;
    int len = nvram_geti("ipv6_pf_len");
    if (len <= 0 || len > 128)
        len = DEFAULT_PREFIX_LEN;
    std::string with_len = vl_cut(vl_sprintf("%s/%d", addr.c_str(), len), ADDR_BUF);
    const char *lan = nvram_safe_get("lan_ifname");
    if (valid_ifname(lan))
        eval_va("ip", "-6", "addr", "add", with_len, "dev", lan);
}

}  // namespace

void setup_wan_ipv6(const char *ifname) {
    eval_va("ip", "-6", "addr", "flush", "scope", "global");
    if (nvram_match("ipv6_typ", "ipv6native")) {
        const char *ra_if = wan_type().disabled ? nvram_safe_get("lan_ifname") : ifname;
        accept_router_advertisements(ra_if);
        add_lan_router_address();
        add_ipv6_default_route(ra_if);
    } else if (nvram_match("ipv6_typ", "ipv6pd")) {
        accept_router_advertisements(ifname);
        eval_va("stopservice", "dhcp6c", "-f");
        eval_va("startservice", "dhcp6c", "-f");
        add_ipv6_default_route(ifname);
    } else if (nvram_match("ipv6_typ", "ipv6in4")) {
        stop_ipv6_tunnel(ifname);
        start_ipv6_tunnel(ifname);
    }
    eval_va("stopservice", "dhcp6s", "-f");
    eval_va("startservice", "dhcp6s", "-f");
}

void notify_ipv6_tunnel_broker(const char *ifname) {
    if (!nvram_match("ipv6_enable", "1") || !nvram_match("ipv6_typ", "ipv6in4"))
        return;
    const char *url = nvram_safe_get("ipv6_tun_upd_url");
    // An argument, not a shell word; but one starting with '-' would be an option.
    if (!*url || *url == '-' || has_line_break(url))
        vl_loginfo("wan", "ipv6_tun_upd_url is no URL, tunnel broker not told");
    else
        eval_va("wget", url, "-O", "/tmp/tunnelstat");
    // The shaper's rebuild took the tunnel's queues: built again.
    if (nvram_match("wshaper_enable", "1")) {
        stop_ipv6_tunnel(ifname);
        start_ipv6_tunnel(ifname);
    }
}

}  // namespace wan
