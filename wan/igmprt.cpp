// start_igmprt / stop_igmprt: the multicast proxy (IPTV) between the
// upstream interface and the LAN and other downstream interfaces.
#include <string>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/iflist.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/process.h"
#include "platform/utils/strings.h"
#include "platform/utils/wan_types.h"
#include "platform/utils/wanface.h"
#include "wan/wan.h"
#include "wan/wan_common.h"

namespace wan {

namespace {

constexpr const char *FACILITY = "igmprt";
constexpr const char *IGMP_CONF = "/tmp/igmpproxy.conf";
constexpr size_t IFNAME_BUF = 80;
constexpr const char *UPSTREAM = " upstream  ratelimit 0  threshold 1";
constexpr const char *DOWNSTREAM = " downstream  ratelimit 0  threshold 1";

// True when the IPTV stream arrives on an interface of its own. For the second case tvnicfrom need
// only exist; whether it holds a usable name is left to upstream_lines.
bool iptv_upstream() {
    if (nvram_match("dtag_vlan8", "1") && nvram_match("wan_vdsl", "1"))
        return true;
    const WanProto p = wan_type().id;
    const bool iptv_type =
        p == WanProto::PPTP || p == WanProto::L2TP || p == WanProto::PPPOE_DUAL || p == WanProto::DHCP_AUTH;
    return iptv_type && nvram_exists("tvnicfrom");
}

void phyint(ConfFile &conf, const std::string &ifname, const char *role) {
    conf.line("phyint", ifname + role, "the interface");
}

// Each branch writes exactly one upstream line, as the proxy takes its groups from one side. The
// first test comes before the IPTV one, so a PPPoE line with dtag_bng and wan_vdsl at "1" uses the
// WAN even if a separate interface is set.
void upstream_lines(ConfFile &conf, const std::string &wanface, const std::string &tvnic) {
    conf.add("quickleave");
    if (nvram_match("dtag_bng", "1") && nvram_match("wan_vdsl", "1") && wan_type().id == WanProto::PPPOE) {
        phyint(conf, wanface, UPSTREAM);
    } else if (iptv_upstream() && valid_ifname(tvnic)) {
        phyint(conf, tvnic, " upstream  ratelimit 0  threshold 1 altnet 0.0.0.0/0");
        phyint(conf, wanface, " disabled");
    } else {
        // Reached with an IPTV setup only when tvnicfrom holds no valid name; the proxy then falls
        // back to the WAN instead of failing.
        if (iptv_upstream())
            vl_loginfo(FACILITY, "tvnicfrom is no interface name, the WAN is upstream");
        phyint(conf, wanface, UPSTREAM);
    }
}

// The LAN and every other interface; the number of downstream interfaces.
int downstream_lines(ConfFile &conf, const std::string &wanface, const std::string &lan, const std::string &tvnic) {
    int down = 0;
    // Only the exact value "0" opens the LAN; an unset or other value disables it together with
    // its ":0" alias.
    if (nvram_match("block_multicast", "0")) {
        phyint(conf, lan, DOWNSTREAM);
        ++down;
    } else {
        phyint(conf, lan, " disabled");
        phyint(conf, lan + ":0", " disabled");
    }
    for (const std::string &name : foreach_words(getIfLists(), " ", IFNAME_BUF)) {
        // lo is disabled once, at the end.
        if (name == wanface || name == lan || name == tvnic || name == "lo")
            continue;
        if (!valid_ifname(name))
            continue;
        // An interface becomes downstream only if it has its own subnet and its multicast setting
        // is "1". For example, wl0.1 needs wl0.1_bridged at "0" and wl0.1_multicast at "1"; a
        // bridge passes the first test without the setting. The others are written as disabled,
        // not left out.
        const bool own_subnet = nvram_nmatch("0", "%s_bridged", name.c_str()) || isbridge(name.c_str());
        if (own_subnet && nvram_nmatch("1", "%s_multicast", name.c_str())) {
            phyint(conf, name, DOWNSTREAM);
            ++down;
        } else {
            phyint(conf, name, " disabled");
        }
    }
    // start_igmprt uses the count to decide whether a proxy has anyone to serve.
    return down;
}

}  // namespace

}  // namespace wan

void start_igmprt() {
    using namespace wan;
    std::string wanface = safe_get_wan_face();
    if (wan_type().disabled || wanface.empty())
        return;
    const std::string lan = nvram_safe_get("lan_ifname"), tvnic = nvram_safe_get("tvnicfrom");
    // tvnic is not checked here because it may be empty; upstream_lines deals with that.
    if (!valid_ifname(wanface) || !valid_ifname(lan)) {
        vl_loginfo(FACILITY, "no valid WAN or LAN interface name, no multicast proxy");
        return;
    }
    ConfFile conf{FACILITY, igmpproxy_line};
    upstream_lines(conf, wanface, tvnic);
    int down = downstream_lines(conf, wanface, lan, tvnic);
    conf.add("phyint lo disabled");
    // Written even when nothing is downstream, so the file always matches the settings of the last
    // call; a failed write ends the start.
    if (write_file_atomic(IGMP_CONF, conf.text) != 0) {
        vl_loginfo(FACILITY, "cannot write %s", IGMP_CONF);
        return;
    }
    // Without a downstream interface there is nothing to forward to, so no process is started. A
    // proxy that already runs is neither restarted nor signalled here: call stop_igmprt first if
    // the new file is to take effect.
    if (down > 0 && pidof("igmprt") <= 0) {
        const char *argv[] = {"igmprt", IGMP_CONF, nullptr};
        _log_evalpid(argv, ">/dev/null", 0, nullptr);
    }
}

void stop_igmprt() { stop_process("igmprt", "multicast daemon"); }
