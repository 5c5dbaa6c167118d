// Row hotplug_net: one kernel event of a network interface (ACTION and
// INTERFACE in the environment). New interfaces get their packet steering
// spread over the processors; per-station interfaces of four-address access
// points ("wlan0.sta1") join and leave their radio's bridge.
#include <cstdlib>
#include <string>
#include <string_view>

#include "lan/lan.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/bridge.h"
#include "platform/utils/bridge_config.h"
#include "platform/utils/cpus.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"

namespace {

constexpr int QUEUES = 8;
constexpr int FLOW_COUNT = 256;

// "/sys/class/net/<if>/<attr>" gets text; a queue the interface does not
// have has no file and is skipped silently. A file the kernel does not let
// us write (no CAP_NET_ADMIN over the host, as in a container) is logged.
void write_queue_setting(const std::string &attr, const std::string &text, const std::string &ifname) {
    std::string path = vl_sprintf("/sys/class/net/%s/%s", ifname.c_str(), attr.c_str());
    if (f_exists(path.c_str()) && writeproc(path.c_str(), text.c_str()) != 0)
        vl_loginfo("hotplug_net", "cannot write %s to %s", text.c_str(), path.c_str());
}

// Receive and transmit queue k are tied to processor k alone.
void spread_queues(const std::string &ifname, int cpus) {
    // CPU masks are hexadecimal bitmaps; the flow count is a decimal number.
    auto mask = [cpus](int k) { return vl_sprintf("%x", k < cpus ? 1 << k : 0); };
    for (int k = 0; k < QUEUES; ++k)
        write_queue_setting(vl_sprintf("queues/rx-%d/rps_cpus", k), mask(k), ifname);
    for (int k = 0; k < QUEUES; ++k)
        write_queue_setting(vl_sprintf("queues/tx-%d/xps_cpus", k), mask(k), ifname);
    for (int k = 0; k < QUEUES; ++k)
        write_queue_setting(vl_sprintf("queues/rx-%d/rps_flow_cnt", k), std::to_string(FLOW_COUNT), ifname);
    writeprocsysnet("core/rps_sock_flow_entries", "1024");
}

// The radio of a station interface "wlan<n>...<dot>sta<k>", or "".
std::string station_parent(std::string_view ifname) {
    size_t dot = ifname.rfind('.');
    if (ifname.rfind("wlan", 0) != 0 || dot == std::string_view::npos || ifname.substr(dot + 1).rfind("sta", 0) != 0)
        return "";
    return vl_cut(ifname.substr(0, dot), 32);
}

void station_added(const std::string &ifname, const std::string &parent) {
    eval_va("ifconfig", ifname, "up");
    if (!nvram_matchi((parent + "_bridged").c_str(), 1))
        return;
    br_add_interface(getBridge(parent.c_str()).c_str(), ifname.c_str());
    for (const std::string &entry : foreach_words(nvram_safe_get("bridgesif"), " ", 256)) {
        std::optional<std::string> bridge = getentrybyidx(entry, 0), port = getentrybyidx(entry, 1);
        if (bridge && port && *port == parent)
            apply_bridgesif_port_values(vl_cut(*bridge, 128).c_str(), ifname.c_str(), entry);
    }
}

void station_removed(const std::string &ifname, const std::string &parent) {
    eval_va("ifconfig", ifname, "down");
    if (nvram_matchi((parent + "_bridged").c_str(), 1))
        br_del_interface(getBridge(parent.c_str()).c_str(), ifname.c_str());
}

}  // namespace

void start_hotplug_net() {
    const char *interface = getenv("INTERFACE"), *action_env = getenv("ACTION");
    if (!interface || !action_env)
        return;
    if (!valid_ifname(interface)) {
        vl_loginfo("hotplug_net", "INTERFACE \"%s\" is no interface name, event ignored", vl_cut(interface, 32).c_str());
        return;
    }
    std::string ifname = interface, action = action_env;
    int cpus = online_cpus();
    if (action == "add" && cpus > 1)
        spread_queues(ifname, cpus);

    std::string parent = station_parent(ifname);
    if (parent.empty())
        return;
    if (action == "add")
        station_added(ifname, parent);
    else if (action == "remove")
        station_removed(ifname, parent);
}
