// The class trees: HTB, or HFSC where asked for and the kernel has it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/qos/qos.h"
#include "platform/qos/qos_build.h"
#include "platform/qos/qos_features.h"
#include "platform/qos/qos_ipt.h"
#include "platform/qos/qos_levels.h"
#include "platform/qos/qos_values.h"
#include "platform/qos/tc_batch.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/netnames.h"

namespace {

// Filters of client groups come after the classification's own (prios 1-16).
constexpr int CLIENT_FILTER_PRIO = 20;

// The words are the tc arguments after "handle N:"; the name is what the caller's setting is
// compared with. words_of() stops at the null, so a row holds at most three words.
struct LeafKind {
    const char *name;
    const char *words[4];  // null-ended
};
constexpr LeafKind LEAVES[] = {
    {"sfq", {"sfq", "perturb", "10", nullptr}},
    {"codel", {"codel", nullptr}},
    {"fq_codel", {"fq_codel", nullptr}},
    {"fq_codel_fast", {"fq_codel_fast", nullptr}},
    {"pie", {"pie", nullptr}},
    {"cake", {"cake", nullptr}},
};
constexpr const LeafKind &DEFAULT_LEAF = LEAVES[0];
// The fallback leaf holds this much of its class's ceiling rate.
constexpr int FALLBACK_LEAF_MS = 30;

struct ClassSpec {
    std::string parent, classid;
    int rate = 0, ceil = 0, prio = 0;
    bool realtime = false;
};

std::string kbit(int rate) {
    return std::to_string(rate) + "kbit";
}

// The quantum is what a class may send in one turn while borrowing. It is set to a full packet
// because HTB would otherwise derive it from the rate, which is far too small for the 1 kbit/s
// client classes.
std::vector<std::string> htb_class(const ClassSpec &c, int mtu) {
    return {"htb", "rate", kbit(c.rate), "ceil", kbit(c.ceil), "prio", std::to_string(c.prio), "quantum",
            std::to_string(mtu)};
}

// "rt" bounds the delay of a full packet to 10 ms, "ls" sets the share of spare bandwidth and "ul"
// the ceiling. HFSC has no priorities, so c.prio is not used.
std::vector<std::string> hfsc_class(const ClassSpec &c, int mtu) {
    std::vector<std::string> w = {"hfsc"};
    if (c.realtime)
        w.insert(w.end(), {"rt", "umax", std::to_string(mtu) + "b", "dmax", "10ms", "rate", kbit(c.rate)});
    w.insert(w.end(), {"ls", "rate", kbit(c.rate), "ul", "rate", kbit(c.ceil)});
    return w;
}

// HTB's rates are guarantees that must not add up beyond the line, so a
// client's classes are guaranteed the least; HFSC's link-sharing rates are
// proportions, so a client's are a tenth of its limit.
int htb_client_rate(int) {
    return 1;
}
int hfsc_client_rate(int limit) {
    return std::max(1, limit / 10);
}

// What differs between HTB and HFSC, so that the code adding classes need not ask which is in use.
// tree() picks the row from the build's hfsc flag, which must be settled before the first class is
// added.
struct TreeKind {
    const char *qdisc;
    std::vector<std::string> (*class_words)(const ClassSpec &, int mtu);
    int (*client_rate)(int limit);
};
constexpr TreeKind HTB = {"htb", htb_class, htb_client_rate};
constexpr TreeKind HFSC = {"hfsc", hfsc_class, hfsc_client_rate};

const TreeKind &tree() {
    return qos_build().hfsc ? HFSC : HTB;
}

const LeafKind &leaf_of(const char *aqd) {
    for (const LeafKind &l : LEAVES)
        if (aqd && strcmp(aqd, l.name) == 0)
            return l;
    vl_loginfo("qos", "leaf discipline \"%s\" unknown: %s instead", aqd ? aqd : "", DEFAULT_LEAF.name);
    return DEFAULT_LEAF;
}

std::vector<std::string> words_of(const LeafKind &l) {
    std::vector<std::string> w;
    for (const char *const *p = l.words; *p; ++p) w.push_back(*p);
    return w;
}

void add_class(const ShapedDevice &d, const ClassSpec &c) {
    std::vector<std::string> w = {"class", "add", "dev", d.name, "parent", c.parent, "classid", c.classid};
    std::vector<std::string> kind = tree().class_words(c, qos_build().mtu);
    w.insert(w.end(), kind.begin(), kind.end());
    tc_cmd(w);
}

void add_leaf(const ShapedDevice &d, int level, int ceil) {
    const QosBuild &b = qos_build();
    std::vector<std::string> w = {"qdisc", "add", "dev", d.name, "parent", qos_classid(level), "handle",
                                  std::to_string(level) + ":"};
    if (!b.leaf.empty()) {
        w.insert(w.end(), b.leaf.begin(), b.leaf.end());
    } else {
        // kbit/s times ms gives bits, and dividing by 8 gives bytes: 10000 kbit/s holds 37500. At
        // 1000 kbit/s the result is 3750, so with an MTU of 1500 the floor of four packets (6000)
        // applies.
        long bytes = std::max<long>(4L * b.mtu, static_cast<long>(ceil) * FALLBACK_LEAF_MS / 8);
        w.insert(w.end(), {"bfifo", "limit", std::to_string(bytes)});
    }
    tc_cmd(w);
}

void build_tree(const ShapedDevice &d) {
    // Quiet because a device without a tree of its own has nothing to delete. Removing the root
    // takes its classes, leaves and filters along, so the build starts empty.
    tc_cmd({"qdisc", "del", "dev", d.name, "root"}, TcCheck::Quiet);
    tc_cmd({"qdisc", "add", "dev", d.name, "root", "handle", "1:", tree().qdisc, "default",
            std::to_string(QOS_DEFAULT_LEVEL)});
    ClassSpec top{"1:", "1:1", d.rate, d.rate, 0, false};
    // The top class spans the whole line and the level classes share it. HFSC's is written out
    // here because it takes "sc", the real-time and link-sharing curves in one, which hfsc_class()
    // does not produce.
    if (qos_build().hfsc) {
        tc_cmd({"class", "add", "dev", d.name, "parent", "1:", "classid", "1:1", "hfsc", "sc", "rate", kbit(d.rate),
                "ul", "rate", kbit(d.rate)});
    } else {
        add_class(d, top);
    }
    for (const QosLevel &l : QOS_LEVELS) {
        // On a 10000 kbit/s line Premium is guaranteed 3000. The shares add up to 100, and the
        // minimum of 1 keeps a very slow line from producing a rate of 0. The ceiling is the full
        // line, so idle bandwidth can be borrowed.
        int rate = std::max(1, static_cast<int>(static_cast<long>(d.rate) * l.share / 100));
        add_class(d, {"1:1", qos_classid(l.level), rate, d.rate, l.prio, l.realtime});
        add_leaf(d, l.level, d.rate);
    }
}

// Null, an empty name and "xx" all count as no device.
bool usable_device(const char *name) {
    return name && *name && strcmp(name, "xx") != 0 && valid_ifname(name) && ifexists(name);
}

bool valid_rate(int rate) {
    return rate >= 1 && rate <= QOS_RATE_MAX;
}

void probe_features(const char *probe_dev, const LeafKind &leaf) {
    QosBuild &b = qos_build();
    // The probe runs on the first queue device, so that device has to exist before init_qos() is
    // called; without it b.features is not written here.
    if (ifexists(probe_dev))
        b.features = qos_probe_tc(probe_dev, words_of(leaf));
    else
        vl_loginfo("qos", "no queue device %s to probe the kernel on: fallbacks everywhere", probe_dev);
}

}  // namespace

int get_mtu_val() {
    const char *mtu = nvram_safe_get("wan_mtu");
    return sv_valid_range(mtu, 576, 9000) ? atoi(mtu) : 1500;
}

// Builds the trees on all shaped devices. Bad rates or queue names return -1 before the build
// state or any device is touched. The steps depend on each other: probing decides hfsc and leaf,
// and build_tree() reads both.
int init_qos(const char *type, int up, int down, const char *wandev, int mtu, const char *imq0, const char *aqd,
             const char *imq1) {
    const bool lan = imq1 && *imq1;
    if (!valid_rate(up) || !valid_rate(down)) {
        vl_loginfo("qos", "line rates %d/%d kbit/s: each must be 1 to %d kbit/s; no shaping", up, down, QOS_RATE_MAX);
        return -1;
    }
    if (!imq0 || !valid_ifname(imq0) || (lan && !valid_ifname(imq1))) {
        vl_loginfo("qos", "queue device names not usable; no shaping");
        return -1;
    }
    QosBuild &b = qos_build();
    b.mtu = mtu >= 576 && mtu <= 9000 ? mtu : 1500;
    b.devices.clear();
    // With a second queue device, upload is shaped there at the same rate instead of on the WAN
    // device.
    if (!lan && usable_device(wandev))
        b.devices.push_back({wandev, up, QosDir::Up, false});
    b.devices.push_back({imq0, down, QosDir::Down, true});
    if (lan)
        b.devices.push_back({imq1, up, QosDir::Lan, true});
    b.ifb_queues = !qos_has_imq();

    const LeafKind &leaf = leaf_of(aqd);
    probe_features(imq0, leaf);
    const bool want_hfsc = type && strcmp(type, "hfsc") == 0;
    b.hfsc = want_hfsc && b.features.hfsc;
    if (want_hfsc && !b.hfsc)
        qos_log_once("hfsc", "this kernel has no HFSC: HTB class trees instead");
    b.leaf = b.features.leaf ? words_of(leaf) : std::vector<std::string>{};
    if (!b.features.leaf)
        qos_log_once("leaf", "this kernel has no %s queue discipline: bfifo leaves of %d ms instead", leaf.name,
                     FALLBACK_LEAF_MS);

    // Redirects of an earlier build go before new trees are made; qos_feed() calls after this
    // function add the new ones.
    qos_remove_feeds();
    for (const ShapedDevice &d : b.devices) build_tree(d);
    // add_client_classes() refuses to work until this is set.
    b.active = true;
    return 0;
}

void deinit_qos(const char *wandev, const char *imq0, const char *imq1) {
    for (const char *dev : {wandev, imq0, imq1})
        if (usable_device(dev))
            tc_cmd({"qdisc", "del", "dev", dev, "root"}, TcCheck::Quiet);
    qos_remove_feeds();
    qos_build().active = false;
}

// Adds one client's class, its five level classes with leaves, and their filters on each shaped
// device. Only ranges are checked, so the caller must pick bases whose ids, base to base + 5,
// overlap neither another group nor the base levels.
int add_client_classes(int base, int up, int down, int lan, int level) {
    const QosBuild &b = qos_build();
    if (!b.active)
        return -1;
    const int limits[] = {up, down, lan};
    bool ok = base >= 1 && base + QOS_GROUP_SPAN <= QOS_LEVEL_MAX && (level == 0 || qos_level_of(level));
    for (int l : limits) ok = ok && l >= 0 && l <= QOS_RATE_MAX;
    if (!ok) {
        vl_loginfo("qos", "client group %d (%d %d %d %d): values out of range; no classes", base, up, down, lan, level);
        return -1;
    }
    // The row exists because level was checked above. The client's level sets the priority of the
    // group class and of its class for unclassified traffic; the other four keep their own.
    const int default_prio = qos_level_of(level ? level : QOS_DEFAULT_LEVEL)->prio;
    for (const ShapedDevice &d : b.devices) {
        int limit = d.dir == QosDir::Up ? up : d.dir == QosDir::Down ? down : (lan ? lan : up);
        // 0 means no limit of its own, and a limit above the line is cut to it: on a 20000 kbit/s
        // device both 0 and 50000 become 20000.
        if (limit == 0 || limit > d.rate)
            limit = d.rate;
        const int rate = tree().client_rate(limit);
        add_class(d, {"1:1", qos_classid(base), rate, limit, default_prio, false});
        for (const QosLevel &l : QOS_LEVELS) {
            const int id = base + l.sub;
            const int prio = l.level == QOS_DEFAULT_LEVEL ? default_prio : l.prio;
            // For a limit of 20000, HFSC has a group rate of 2000 and Premium gets 600. HTB's
            // group rate is 1, so each share rounds down to 0 and is raised to 1.
            add_class(d, {qos_classid(base), qos_classid(id), std::max(1, rate * l.share / 100), limit, prio, false});
            add_leaf(d, id, limit);
        }
        // Filters follow in a second loop, once all classes they point to have been added. IPv6
        // takes the next priority because tc allows one protocol per priority.
        for (const QosLevel &l : QOS_LEVELS) {
            qos_class_filter(d.name.c_str(), "ip", std::to_string(CLIENT_FILTER_PRIO).c_str(), base + l.sub);
            if (qos_ipv6_on())
                qos_class_filter(d.name.c_str(), "ipv6", std::to_string(CLIENT_FILTER_PRIO + 1).c_str(), base + l.sub);
        }
    }
    return 0;
}

// Call last. Rules queued since the last direct iptables command would otherwise stay in memory
// unloaded. The feeds are recorded whatever tc refused, so the next build can still remove the
// ones that took effect.
int qos_build_finish() {
    qos_ipt_flush();
    int refused = tc_run();
    qos_record_feeds();
    return refused;
}
