// Row duallink: traffic from the LAN bridge leaves through one of two
// wireless uplinks, each with a routing table of its own (100 for wlan0, 200
// for wlan1); the mark rule sends marked LAN traffic to the chosen table.
#include <string>
#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "wan/wan.h"

namespace {

struct Uplink {
    const char *ifname;
    const char *table;
};
constexpr Uplink UPLINKS[] = {{"wlan0", "100"}, {"wlan1", "200"}};

std::string setting(const char *ifname, const char *suffix) {
    return nvram_safe_get((std::string(ifname) + suffix).c_str());
}

// The uplink's subnet route (the network of its address) and its default
// route through the parent access point.
void route_uplink(const Uplink &up) {
    std::string addr = setting(up.ifname, "_ipaddr"), mask = setting(up.ifname, "_netmask");
    std::string parent = setting(up.ifname, "_duallink_parent");
    std::optional<uint32_t> a = ipv4_parse(addr), m = ipv4_parse(mask);
    if (a && m && sv_valid_netmask(mask)) {
        std::string net = ipv4_format(*a & *m) + "/" + std::to_string(getmask(mask));
        eval_va("ip", "route", "add", net, "dev", up.ifname, "src", addr, "table", up.table);
    } else {
        vl_loginfo("duallink", "%s: bad address %s/%s, no subnet route", up.ifname, addr.c_str(), mask.c_str());
    }
    if (sv_valid_ipaddr(parent))
        eval_va("ip", "route", "add", "default", "via", parent, "table", up.table);
    else
        vl_loginfo("duallink", "%s: bad parent address \"%s\"", up.ifname, parent.c_str());
}

}  // namespace

void start_duallink() {
    std::string_view role = nvram_safe_get("duallink");
    if (role != "master" && role != "slave")
        return;
    // The master sends marked traffic through wlan1's table, the slave through wlan0's.
    const char *mark_table = role == "master" ? "200" : "100";
    for (const Uplink &up : UPLINKS) eval_va("ip", "route", "flush", "table", up.table);
    eval_va("ip", "rule", "del", "fwmark", "1", "table", mark_table);
    eval_va("iptables", "-t", "mangle", "-F", "PREROUTING");
    for (const Uplink &up : UPLINKS) route_uplink(up);
    eval_va("iptables", "-t", "mangle", "-A", "PREROUTING", "-i", "br0", "-j", "MARK", "--set-mark", "1");
    eval_va("ip", "rule", "add", "fwmark", "1", "table", mark_table);
}
