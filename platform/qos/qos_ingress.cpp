/*
 * Brings arriving packets to the queue devices: by mangle rules when the kernel has IMQ, by
 * ingress redirects when it has not. qos_feed() is the fork; it hands a rule to iptables, or
 * resolves that rule to interface names and redirects each one. A single Feeds object per process
 * remembers what was redirected. qos_remove_feeds() belongs before the first qos_feed() of a build
 * and qos_record_feeds() after the last, because the record file is how a later process learns
 * which ingress qdiscs to delete.
 */
#include "platform/qos/qos_ingress.h"

#include <cstring>
#include <map>
#include <vector>

#include "platform/qos/qos_build.h"
#include "platform/qos/qos_features.h"
#include "platform/qos/qos_ipt.h"
#include "platform/qos/tc_batch.h"
#include "platform/utils/bridge.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/iflist.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/utils/volatile_file.h"

namespace {

constexpr const char *FEED_RECORD = "/tmp/.qos_feeds";
constexpr const char *INGRESS_HANDLE = "ffff:";

struct Feeds {
    std::map<std::string, int> todev;  // interface -> queue device number
    std::vector<std::string> order;    // interfaces in the order fed
    bool old_removed = false;
};

Feeds &feeds() {
    static Feeds f;
    return f;
}

std::string queue_device(int todev) {
    return "imq" + std::to_string(todev);
}

bool is_queue_device(const std::string &name) {
    return name.rfind("imq", 0) == 0;
}

void log_substitution() {
    qos_log_once("imq", "this kernel has no IMQ: ingress shaping through ifb devices imq0/imq1, fed by ingress "
                        "qdiscs with mirred redirects");
}

void redirect(const std::string &iface, int todev) {
    Feeds &f = feeds();
    // An interface has one ingress qdisc, so a second feed must not get past this test: the delete
    // below would tear down the first redirect.
    if (f.todev.count(iface) || !valid_ifname(iface) || !ifexists(iface.c_str()))
        return;
    f.todev[iface] = todev;
    f.order.push_back(iface);
    tc_cmd({"qdisc", "del", "dev", iface, "ingress"}, TcCheck::Quiet);
    tc_cmd({"qdisc", "add", "dev", iface, "handle", INGRESS_HANDLE, "ingress"});
    std::vector<const char *> protos = {"ip"};
    if (qos_ipv6_on())
        protos.push_back("ipv6");
    // tc ties a priority to one protocol within a parent, so each protocol takes its own: ip gets
    // 1, ipv6 gets 2. The match "u32 0 0" has an empty mask and so takes every packet.
    int prio = 1;
    for (const char *proto : protos)
        tc_cmd({"filter", "add", "dev", iface, "parent", INGRESS_HANDLE, "protocol", proto, "prio",
                std::to_string(prio++), "u32", "match", "u32", "0", "0", "action", "mirred", "egress", "redirect", "dev",
                queue_device(todev)});
}

// The interfaces a rule without IMQ stands for.
std::vector<std::string> matched(FeedFrom from, const std::string &iface) {
    if (from == FeedFrom::Iface || from == FeedFrom::BridgePort)
        return {iface};
    std::vector<std::string> out;
    for (const std::string &name : foreach_words(getIfLists())) {
        if (name == "lo" || is_queue_device(name))
            continue;
        // With bridge br0 over eth1 and a separate eth0, "not eth0" yields br0 alone, while Any
        // yields eth0 and eth1. Taking both a bridge and its ports would queue the same packet
        // twice.
        if (from == FeedFrom::NotIface && (name == iface || !br_port_master(name.c_str()).empty()))
            continue;
        if (from == FeedFrom::Any && isbridge(name.c_str()))
            continue;
        out.push_back(name);
    }
    return out;
}

std::vector<std::string> imq_rule(const char *op, const char *chain, FeedFrom from, const std::string &iface,
                                  int todev) {
    std::vector<std::string> r = {"-t", "mangle", op, chain};
    switch (from) {
    case FeedFrom::Any:
        break;
    case FeedFrom::Iface:
        r.insert(r.end(), {"-i", iface});
        break;
    case FeedFrom::NotIface:
        r.insert(r.end(), {"!", "-i", iface});
        if (strcmp(chain, "FORWARD") == 0)
            r.insert(r.end(), {"!", "-o", iface});
        break;
    case FeedFrom::BridgePort:
        r.insert(r.end(), {"-m", "physdev", "--physdev-in", iface});
        break;
    }
    r.insert(r.end(), {"-j", "IMQ", "--todev", std::to_string(todev)});
    return r;
}

}  // namespace

void qos_prepare_queue_device(const char *name) {
    if (qos_has_imq() || !name || !valid_ifname(name) || ifexists(name))
        return;
    log_substitution();
    eval_va("ip", "link", "add", name, "type", "ifb");
}

void qos_feed(const char *chain, FeedFrom from, const std::string &iface, int todev) {
    if (from != FeedFrom::Any && !valid_ifname(iface)) {
        vl_loginfo("qos", "ingress feed into %s refused: \"%s\" is no interface name", queue_device(todev).c_str(),
                   iface.c_str());
        return;
    }
    if (qos_has_imq()) {
        // Both calls build the rule from the same arguments, since iptables deletes by exact
        // match; any difference in text would leave the old copy in place.
        qos_ipt46(imq_rule("-D", chain, from, iface, todev));
        qos_ipt46(imq_rule("-A", chain, from, iface, todev));
        return;
    }
    log_substitution();
    for (const std::string &name : matched(from, iface)) redirect(name, todev);
}

void qos_remove_feeds() {
    Feeds &f = feeds();
    // Works once per process. A repeat after feeding has begun could delete an ingress qdisc that
    // redirect() just added to a recorded interface.
    if (f.old_removed)
        return;
    f.old_removed = true;
    for (const std::string &name : foreach_words(read_file(FEED_RECORD).value_or(""), "\n"))
        if (valid_ifname(name) && ifexists(name.c_str()))
            tc_cmd({"qdisc", "del", "dev", name, "ingress"}, TcCheck::Quiet);
}

void qos_record_feeds() {
    Feeds &f = feeds();
    // A process that neither removed nor fed anything leaves the record alone. After a removal
    // without new feeds an empty text is written, so the old names are forgotten.
    if (!f.old_removed && f.order.empty())
        return;
    std::string text;
    for (const std::string &name : f.order) text += name + "\n";
    write_volatile_file(FEED_RECORD, text, 0644);
}
