/*
 * Sends the packets of a level to its class by the best means the device and kernel allow: header
 * filters, a tc mark filter, or a CLASSIFY rule. The last kind is only collected by
 * qos_class_filter and queued later by qos_steer_marks, so that call must follow the class
 * filters. The ACK filter is separate and needs the device registered in the build state first.
 */
#include "platform/qos/qos_filters.h"

#include <string>
#include <vector>

#include "platform/qos/header_filters.h"
#include "platform/qos/qos_build.h"
#include "platform/qos/qos_ipt.h"
#include "platform/qos/qos_levels.h"
#include "platform/qos/qos_marks.h"
#include "platform/qos/tc_batch.h"

namespace {

struct SteeredMark {
    IpFamily family;
    std::string dev;
    int level;
};

std::vector<SteeredMark> &steered() {
    static std::vector<SteeredMark> marks;
    return marks;
}

}  // namespace

void qos_class_filter(const char *dev, const char *proto, const char *prio, int level) {
    const QosBuild &b = qos_build();
    const ShapedDevice *d = qos_shaped(dev);
    // Tested before the mark match, since a working match is of no use on a device whose packets
    // carry no marks yet.
    if (d && d->queue && b.ifb_queues) {
        qos_log_once("ifb-filters",
                     "queue devices are fed before the packet filter and see no marks: their classes are chosen "
                     "by packet headers (service ports, ICMP, small packets); client groups there get no traffic");
        // Client group levels are not in the level table, so they get no filter here.
        if (qos_level_of(level))
            qos_header_filters(dev, proto, prio, level);
        return;
    }
    if (b.features.mark_match) {
        tc_cmd({"filter", "add", "dev", dev, "protocol", proto, "parent", "1:", "prio", prio, "u32", "match", "mark",
                get_tcfmark(level, 1), get_tcfmark(level, 2), "flowid", qos_classid(level)});
        return;
    }
    qos_log_once("classify", "the u32 mark match of this kernel does not tell marks apart: marks are steered into "
                             "classes by CLASSIFY rules in FILTER_OUT");
    steered().push_back({std::string(proto) == "ipv6" ? IpFamily::V6 : IpFamily::V4, dev, level});
}

void qos_steer_marks() {
    for (const SteeredMark &m : steered())
        qos_ipt_queue(m.family, {"-A", "FILTER_OUT", "-o", m.dev, "-m", "mark", "--mark", qos_nfmark(m.level), "-j",
                                 "CLASSIFY", "--set-class", qos_classid(m.level)});
    // Emptied so that a second call does not queue the same rules again.
    steered().clear();
}

void init_ackprio(const char *wandev) {
    const ShapedDevice *d = wandev ? qos_shaped(wandev) : nullptr;
    // A null, unshaped or queue device gets no ACK filter.
    if (!d || d->queue)
        return;
    // Mask 0xff compares the whole flags byte with 0x10, so only a pure ACK matches; SYN+ACK
    // (0x12) does not. Mask 0xffc0 on the total length accepts 0 to 63.
    tc_cmd({"filter", "add", "dev", d->name, "parent", "1:", "protocol", "ip", "prio", "1", "u32", "match", "ip",
            "protocol", "6", "0xff", "match", "u8", "0x05", "0x0f", "at", "0", "match", "u16", "0x0000", "0xffc0", "at",
            "2", "match", "u8", "0x10", "0xff", "at", "33", "flowid", qos_classid(100)});
}
