// The build context: WAN and LAN interface and address, the LAN prefix, the
// remote-management flags, the log targets.
#include <cstdio>
#include <cstring>
#include <utility>

#include "firewall/fw_context.h"
#include "firewall/fw_values.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/iflist.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/log_targets.h"
#include "platform/utils/router_mode.h"
#include "platform/utils/strings.h"
#include "platform/utils/wan_types.h"
#include "platform/utils/wanface.h"

namespace {

constexpr size_t IFNAME_SIZE = 16;  // 15 characters kept
constexpr size_t IFLIST_SIZE = 256;

// A setting that must be present and neither empty nor 0.
bool set_and_not_zero(const char *key) {
    const char *v = nvram_safe_get(key);
    return *v && strcmp(v, "0") != 0;
}

std::string lan_prefix_of(const char *lan_ipaddr) {
    int a, b, c, d;
    if (sscanf(lan_ipaddr, "%d.%d.%d.%d", &a, &b, &c, &d) != 4)
        return "xxx.xxx.xxx.";
    return vl_sprintf("%d.%d.%d.", a, b, c);
}

// The PPTP link without an address yet runs over the station interface or
// the WAN port itself. The tunnel's address setting outlives a dropped link,
// so "no address yet" is the WAN address the link has now.
std::string wan_interface() {
    std::string wan = vl_cut(safe_get_wan_face(), IFNAME_SIZE);
    if (wan_type().id == WanProto::PPTP && get_wan_ipaddr() == "0.0.0.0") {
        std::string sta = getSTA();
        wan = vl_cut(sta.empty() ? nvram_safe_get("wan_ifname") : sta, IFNAME_SIZE);
    }
    return wan;
}

// An interface name from the settings, or "" (logged) when it is none.
std::string checked_ifname(const char *what, const std::string &name) {
    if (name.empty() || fw_is_ifname(name))
        return name;
    fw_skip(what, name, "not an interface name");
    return {};
}

int positive_or(const char *key, int fallback) {
    int v = nvram_geti(key);
    return v > 0 ? v : fallback;
}

}  // namespace

void set_log_targets(FwContext &ctx) {
    LogTargets t = log_targets();
    ctx.log_level = t.level;
    ctx.log_accept = std::move(t.accept);
    ctx.log_drop = std::move(t.drop);
    ctx.log_reject = std::move(t.reject);
}

void fill_build_context(FwContext &ctx) {
    ctx.iflist = vl_cut(getIfLists(), IFLIST_SIZE);
    ctx.lan_if = checked_ifname("lan_ifname", vl_cut(nvram_safe_get("lan_ifname"), IFNAME_SIZE));
    ctx.wan_if = checked_ifname("WAN interface", wan_interface());
    std::string addr = get_wan_ipaddr();
    ctx.wan_addr = addr.empty() ? "xxx.xxx.xxx.xxx" : vl_cut(addr, 16);
    ctx.lan_prefix = lan_prefix_of(nvram_safe_get("lan_ipaddr"));
    ctx.webfilter = (nvram_matchi("block_java", 1) ? 1 : 0) | (nvram_matchi("block_activex", 1) ? 2 : 0) |
                    (nvram_matchi("block_cookie", 1) ? 4 : 0) | (nvram_matchi("block_proxy", 1) ? 8 : 0);
    ctx.dmz = has_gateway() && nvram_matchi("dmz_enable", 1) && set_and_not_zero("dmz_ipaddr");
    ctx.remote_http = nvram_matchi("remote_management", 1) && set_and_not_zero("http_wanport");
    ctx.remote_ssh =
        nvram_matchi("remote_mgt_ssh", 1) && set_and_not_zero("sshd_wanport") && nvram_matchi("sshd_enable", 1);
    ctx.remote_telnet = nvram_matchi("remote_mgt_telnet", 1) && set_and_not_zero("telnet_wanport") &&
                        nvram_matchi("telnetd_enable", 1);
    ctx.web_lanport = nvram_matchi("remote_mgt_https", 1) ? positive_or("https_lanport", 443)
                                                          : positive_or("http_lanport", 80);
}

bool lan_host_address(const FwContext &ctx, const std::string &host, std::string &out) {
    out = ctx.lan_prefix + host;
    return fw_is_ipaddr(out);
}

void fw_insmod(const FwContext &ctx, const char *modules) {
    if (ctx.modules_requested.insert(modules).second)
        insmod(modules);
}
