// The `qos` row: shapes the WAN's upload and download to the line rates and
// shares them between the priority classes, or removes all of it.
#include <cstring>
#include <optional>
#include <string>

#include "core/row_calls.h"
#include "core/user_scripts.h"
#include "platform/nvram/nvram.h"
#include "platform/qos/qos.h"
#include "platform/qos/qos_values.h"
#include "platform/qos/tc_batch.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/iflist.h"
#include "platform/utils/log.h"
#include "platform/utils/run_clock.h"
#include "platform/utils/strings.h"
#include "platform/utils/wanface.h"
#include "platform/wireless/radios.h"
#include "qos/qos.h"
#include "qos/qos_internal.h"

namespace {

constexpr int QOS_DEBUG = 7;  // debug category of the QoS build

constexpr const char *QOS_MODULES[] = {"imq", "ipt_IMQ", "xt_IMQ", "sch_red", "sch_hfsc",
                                       "sch_htb", "sch_sfq", "sch_tbf", "sch_cbq"};
// The leaf disciplines that need a module of their own.
constexpr const char *LEAF_MODULES[][2] = {{"codel", "sch_codel"}, {"fq_codel", "sch_fq_codel"}, {"pie", "sch_pie"}};
// The two iptables IMQ modules come before imq, the reverse of the order in QOS_MODULES, because
// the kernel does not unload a module that is still in use.
constexpr const char *UNLOADED_MODULES[] = {"xt_IMQ",           "ipt_IMQ",  "imq",      "sch_codel", "sch_fq_codel",
                                            "sch_fq_codel_fast", "sch_cake", "sch_red",  "sch_hfsc",  "sch_htb",
                                            "sch_sfq",           "sch_tbf",  "sch_cbq"};
// Interfaces whose root qdisc a stop removes, by name prefix.
constexpr const char *SHAPED_PREFIXES[] = {"ixp", "eth", "imq", "ppp", "tun", "tap", "vlan", "wlan", "wl", "ra", "rb"};
constexpr const char *BRIDGE_NF_FILES[] = {"bridge/bridge-nf-call-arptables", "bridge/bridge-nf-call-ip6tables",
                                           "bridge/bridge-nf-call-iptables"};

// The WAN device the library is given: "xx" stands for none.
std::string wan_device(bool starting) {
    // Only a start treats br0 as no WAN. A stop passes the name on, so the removal is tried on the
    // bridge as well.
    std::string wan = safe_get_wan_face();
    if (wan.empty() || (starting && wan == "br0"))
        return "xx";
    return wan;
}

bool nvram_empty(const char *key) {
    return *nvram_safe_get(key) == '\0';
}

// The MTU and queue length are set while the device is down; it comes up only once both are in
// place.
void set_up_queue_device(const char *dev) {
    eval_va("ifconfig", dev, "down");
    eval_va("ifconfig", dev, "mtu", "1500");
    eval_va("ifconfig", dev, "txqueuelen", "30");
    eval_va("ifconfig", dev, "up");
}

// A rate setting as kbit/s; nullopt (logged) when it is not one.
std::optional<int> line_rate(const char *key) {
    std::optional<int> rate = qos_rate(nvram_safe_get(key));
    if (!rate)
        vl_loginfo("qos", "%s \"%s\" is not a rate of 1 to %d kbit/s: no shaping", key, nvram_safe_get(key),
                   QOS_RATE_MAX);
    return rate;
}

// What an earlier start built goes, so that refused settings leave the
// kernel's default queues rather than stale shaping.
void remove_shaping(const std::string &wandev) {
    // The build is finished after deinit_qos so that the removal belongs to it, and qos_done is
    // cleared last.
    deinit_qos(wandev.c_str(), "imq0", "imq1");
    qos_build_finish();
    nvram_seti("qos_done", 0);
}

}  // namespace

// One list for the whole process, made on the first call. It is returned by reference because
// shape_clients adds to it and start_qos empties it.
std::string &qos_shaped_ifaces() {
    static std::string list;
    return list;
}

int count_wet_ifaces() {
    int n = 0;
    for (const std::string &ifname : foreach_words(getIfList(nullptr)))
        if (nvram_nmatch("wet", "%s_mode", ifname.c_str()))
            ++n;
    return n;
}

// Taking an interface down drops its routes, so they are set again once the interfaces are up.
// With an empty list nothing was taken down and the routes are left alone.
void reup_shaped_ifaces() {
    const std::string &list = qos_shaped_ifaces();
    if (list.empty())
        return;
    for (const std::string &ifname : foreach_words(list))
        if (!is_mac80211(ifname.c_str()))
            eval_va("ifconfig", ifname, "up");
    call_row_start("set_routes");
}

// Checks the settings first, then loads modules, readies the queue devices, builds the classes and
// finally the filters and marks. Once both rates have been read, a failure goes through
// remove_shaping, so no half-built shaping stays behind.
void start_qos() {
    const std::string wandev = wan_device(true);
    if (nvram_invmatch("tcp_congestion_control", "bbr"))
        writeprocsysnet("core/default_qdisc", "sfq");
    if (nvram_invmatchi("wshaper_enable", 1)) {
        call_row_start("sfe");
        return;
    }
    call_row_stop("sfe");
    const bool wan_shaped = nvram_match("wshaper_dev", "WAN");
    if (wan_shaped && (nvram_match("wan_proto", "disabled") || count_wet_ifaces() > 0))
        return;
    writeproc("/sys/fast_classifier/skip_to_bridge_ingress", "1");
    if (nvram_empty("wshaper_downlink") || nvram_empty("wshaper_uplink"))
        return;

    // Both rates are read before either is tested, so two bad settings give two log lines in one
    // start.
    const std::optional<int> down = line_rate("wshaper_downlink"), up = line_rate("wshaper_uplink");
    if (!down || !up)
        return remove_shaping(wandev);
    const int mtu = get_mtu_val();
    const char *aqd = nvram_safe_get("svqos_aqd");

    // The modules must be loaded before the queue devices are touched, since the imq devices come
    // from one of them.
    for (const char *module : QOS_MODULES) insmod(module);
    for (const auto &[leaf, module] : LEAF_MODULES)
        if (strcmp(aqd, leaf) == 0)
            insmod(module);
    qos_prepare_queue_device("imq0");
    set_up_queue_device("imq0");
    // WAN shaping uses one queue device only: imq1 is put down here and init_qos gets null in its
    // place.
    if (wan_shaped) {
        eval_va("ifconfig", "imq1", "down");
    } else {
        qos_prepare_queue_device("imq1");
        set_up_queue_device("imq1");
    }

    const char *type = nvram_matchi("qos_type", 0) ? "htb" : "hfsc";
    const double wall = now_ms(), own = cpu_ms(), user = user_cpu_ms(), tools = children_cpu_ms();
    if (init_qos(type, *up, *down, wandev.c_str(), mtu, "imq0", aqd, wan_shaped ? nullptr : "imq1") != 0)
        return remove_shaping(wandev);
    // Filters and client classes hang on the queues init_qos made, so this order cannot be
    // swapped. qos_build_finish follows because classify_traffic still issues tc commands.
    classify_traffic();
    const int refused = qos_build_finish();
    vl_debug(QOS_DEBUG,
             "qos build: wall %.3f ms, own cpu %.3f ms, user %.3f ms, tools cpu %.3f ms, %d tc commands refused",
             now_ms() - wall, cpu_ms() - own, user_cpu_ms() - user, children_cpu_ms() - tools, refused);
    // The list may be emptied only after its interfaces are up again; cleared earlier, bridged
    // client ports would stay down.
    reup_shaped_ifaces();
    qos_shaped_ifaces().clear();
    nvram_seti("qos_done", 1);
    run_firewall_scripts();
}

// Works without looking at the settings, so it also clears shaping whose settings have changed
// since the start.
void stop_qos() {
    const std::string wandev = wan_device(false);
    nvram_seti("qos_done", 0);
    deinit_qos(wandev.c_str(), "imq0", "imq1");
    std::string list;
    // An interface can be listed twice: wlan0 matches both "wlan" and "wl". The second delete
    // finds nothing, which the quiet check tolerates.
    for (const char *prefix : SHAPED_PREFIXES) list += getIfList(prefix) + " ";
    for (const std::string &ifname : foreach_words(vl_cut(list, 512)))
        if (ifexists(ifname.c_str()))
            tc_cmd({"qdisc", "del", "dev", ifname, "root"}, TcCheck::Quiet);
    // The queues must be gone before the modules are unloaded, because a scheduler module in use
    // cannot be removed.
    qos_build_finish();
    for (const char *file : BRIDGE_NF_FILES) writeprocsysnet(file, "0");
    for (const char *module : UNLOADED_MODULES) rmmod(module);
}
