// The state of one QoS build inside the library: which devices carry a class
// tree, with which rate and discipline, and what the kernel lacks. A build is
// one `service` process; nothing of it outlives the process.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/qos/qos_features.h"

enum class QosDir {
    Up,    // what the router sends out of the WAN
    Down,  // what arrives from the WAN (a queue device)
    Lan,   // what arrives from the LAN side (a queue device)
};

struct ShapedDevice {
    std::string name;
    int rate = 0;  // kbit/s
    QosDir dir = QosDir::Up;
    bool queue = false;  // a queue device fed from ingress, not an interface's egress
};

struct QosBuild {
    bool active = false;  // init_qos built the trees
    bool hfsc = false;
    int mtu = 1500;
    std::vector<std::string> leaf;  // leaf discipline words; empty: the fallback leaf
    std::vector<ShapedDevice> devices;
    QosTcFeatures features;
    bool ifb_queues = false;  // queue devices are ifb devices fed before the packet filter
    std::set<std::string> logged;
};

QosBuild &qos_build();
// The shaped device of that name; null when the build has none.
const ShapedDevice *qos_shaped(const std::string &name);
// Logs a line once per build, keyed by `key`.
void qos_log_once(const char *key, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// "1:<level>": the class of a level (tc reads the minor as hexadecimal; the
// same text names and finds it everywhere).
std::string qos_classid(int level);
