// The router's traffic shaping in the lab: switched on through the settings
// and `service qos start`, or (for the benchmark's reference figures) by the
// lab's own class tree made by hand with tc.
//
// Both shape at SHAPED_PERCENT of the line's rates, so that the router's
// queues and not the modem's decide the order of packets; both put ICMP in
// the priority class (the pings measure it), the Premium port in the
// Premium class and the bulk port in the Bulk class.
#pragma once

#include <algorithm>
#include <map>
#include <string>

#include "lab/lab_image.h"
#include "lab/lab_network.h"
#include "lab/lab_plan.h"
#include "tests/harness/sandbox.h"

namespace lab {

inline constexpr int SHAPED_PERCENT = 90;
inline constexpr int shaped_kbit(int line_kbit) { return line_kbit * SHAPED_PERCENT / 100; }

enum class Shaper { service, by_hand };

inline const char *shaper_name(Shaper s) {
    return s == Shaper::service ? "service qos" : "the lab's hand-made HTB tree";
}

// --- Through the QoS service

// The settings the web interface would store: shaping on the WAN with the
// HTB tree, the two rates in kbit/s, ICMP as small packets of the priority
// class, and the two speed-test ports as services of the Premium (10) and
// Bulk (40) levels.
inline std::map<std::string, std::string> qos_settings() {
    const std::string premium = std::to_string(PREMIUM_PORT), bulk = std::to_string(BULK_PORT);
    return {
        {"wshaper_enable", "1"},
        {"wshaper_dev", "WAN"},
        {"qos_type", "0"},
        {"wshaper_uplink", std::to_string(shaped_kbit(LINE.up_kbit))},
        {"wshaper_downlink", std::to_string(shaped_kbit(LINE.down_kbit))},
        {"svqos_pkts", "ICMP"},
        {"svqos_svcs", "lab-premium tcp " + premium + ":" + premium + " 10 |lab-bulk tcp " + bulk + ":" + bulk + " 40 |"},
    };
}

// --- By hand

// One class of the hand-made tree under the root class 1:1 (which has the
// whole rate): its share of the rate guaranteed, its priority when borrowing.
struct HandClass {
    int minor;         // class 1:minor
    int rate_percent;  // of the shaped rate; every class may borrow up to all of it
    int prio;          // lower borrows first
};
inline constexpr HandClass HAND_CLASSES[] = {
    {100, 10, 0},  // priority: ICMP
    {10, 60, 1},   // Premium: the Premium port, either way
    {40, 10, 4},   // Bulk: everything else
};
inline constexpr int HAND_DEFAULT_CLASS = 40;
// Leaf queues hold 30 ms of the shaped rate (at least 4 full frames): short
// enough for a bulk flow's own delay, long enough for full use of the rate.
inline constexpr int HAND_LEAF_MS = 30;
// The ingress of the WAN port is redirected to this device and shaped on its way out.
inline constexpr const char *HAND_INGRESS_DEV = "ifb0";

inline std::string hand_tree(const std::string &dev, int kbit) {
    const std::string tc = "tc ", rate = std::to_string(kbit) + "kbit";
    const int leaf_frames = std::max(kbit * 1000 / 8 * HAND_LEAF_MS / 1000 / 1514, 4);
    std::string s = tc + "qdisc replace dev " + dev + " root handle 1: htb default " + std::to_string(HAND_DEFAULT_CLASS) + "\n";
    s += tc + "class add dev " + dev + " parent 1: classid 1:1 htb rate " + rate + " ceil " + rate + " quantum 1514\n";
    for (const HandClass &c : HAND_CLASSES) {
        const std::string id = std::to_string(c.minor);
        s += tc + "class add dev " + dev + " parent 1:1 classid 1:" + id + " htb rate " +
             std::to_string(kbit * c.rate_percent / 100) + "kbit ceil " + rate + " prio " + std::to_string(c.prio) +
             " quantum 1514\n";
        s += tc + "qdisc add dev " + dev + " parent 1:" + id + " handle " + id + ": pfifo limit " +
             std::to_string(leaf_frames) + "\n";
    }
    const std::string filter = tc + "filter add dev " + dev + " parent 1: protocol ip prio ";
    s += filter + "1 u32 match ip protocol 1 0xff flowid 1:100\n";
    for (const char *end : {"sport", "dport"})
        s += filter + "2 u32 match ip " + end + " " + std::to_string(PREMIUM_PORT) + " 0xffff flowid 1:10\n";
    return s;
}

inline std::string hand_shaping_script() {
    const std::string wan = WAN_PORT, ifb = HAND_INGRESS_DEV;
    return hand_tree(wan, shaped_kbit(LINE.up_kbit)) + "ip link add " + ifb + " type ifb\nip link set " + ifb + " up\n" +
           "tc qdisc add dev " + wan + " handle ffff: ingress\n" + "tc filter add dev " + wan +
           " parent ffff: protocol all prio 1 u32 match u32 0 0 action mirred egress redirect dev " + ifb + "\n" +
           hand_tree(ifb, shaped_kbit(LINE.down_kbit));
}

// --- Either

// Switches the router's shaping on; "" when it is in place.
inline std::string shape_router(const harness::Sandbox &sb, Shaper how) {
    if (how == Shaper::by_hand) return run_script(sb, "hand-made shaping", hand_shaping_script());
    sb.seed(qos_settings());
    harness::RunResult r = sb.run({"service", "qos", "start"});
    if (r.status != 0) return failed("service qos start", r);
    harness::RunResult root = sb.run({"tc", "qdisc", "show", "dev", WAN_PORT, "root"});
    if (root.out.find("qdisc htb 1:") == std::string::npos)
        return "service qos start left no HTB root on " + std::string(WAN_PORT) + ": " + root.out + root.err +
               "\nlog:\n" + sb.sh("tail -n 30 " + std::string(harness::LOG_FILE)).out;
    return "";
}

}  // namespace lab
