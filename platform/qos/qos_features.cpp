/*
 * Finds out what the kernel supports by trying it. IMQ is tested with a rule file given to
 * iptables-restore; the tc features are tested by queueing a small tree on a device, running it as
 * a probe and looking up the outcome of the commands that matter. The mark match needs a second
 * look, at the filter as the kernel lists it.
 */
#include "platform/qos/qos_features.h"

#include "platform/qos/tc_batch.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/volatile_file.h"

namespace {

constexpr const char *IMQ_PROBE_FILE = "/tmp/.qos_probe_imq";
constexpr const char *FILTER_DUMP = "/tmp/.qos_tc_probe.show";

bool imq_target_loads() {
    const char *text = "*mangle\n:qos_probe - [0:0]\n-A qos_probe -j IMQ --todev 0\nCOMMIT\n";
    if (write_volatile_file(IMQ_PROBE_FILE, text, 0600) != 0)
        return false;
    // With --test the rules are parsed and built but not committed, so the mangle table stays as
    // it is.
    return eval_va_silence("iptables-restore", "--test", IMQ_PROBE_FILE) == 0;
}

// The dump of the probe filter shows its mark match only when the kernel kept it.
bool dump_shows_mark(const std::string &dev) {
    const char *argv[] = {"tc", "filter", "show", "dev", dev.c_str(), nullptr};
    if (_evalpid(argv, FILTER_DUMP, 0, nullptr) != 0)
        return false;
    std::string dump = read_file(FILTER_DUMP).value_or("");
    return dump.find(" mark 0x") != std::string::npos;
}

}  // namespace

bool qos_has_imq() {
    // The rule test comes first because it can load the module that creates imq0. The static keeps
    // the answer for the rest of the process.
    static const bool imq = imq_target_loads() && ifexists("imq0");
    return imq;
}

QosTcFeatures qos_probe_tc(const std::string &dev, const std::vector<std::string> &leaf_args) {
    // One probe command: OBJECT VERB dev DEV REST...; the index of its line.
    auto probe = [&](const char *object, const char *verb, std::vector<std::string> rest,
                     TcCheck check = TcCheck::Report) {
        std::vector<std::string> words = {object, verb, "dev", dev};
        words.insert(words.end(), rest.begin(), rest.end());
        // Taken before the command is queued, so it is the index this command will have.
        size_t line = tc_pending();
        tc_cmd(words, check);
        return line;
    };
    // Quiet, because a device without a root qdisc of its own makes this fail normally.
    probe("qdisc", "del", {"root"}, TcCheck::Quiet);
    probe("qdisc", "add", {"root", "handle", "1:", "htb", "default", "1"});
    // Each class has its own use: 1:1 is the filter's target, 1:2 carries the hfsc trial and 1:3
    // the leaf trial, so neither qdisc trial occupies the other's parent.
    for (const char *cls : {"1:1", "1:2", "1:3"}) probe("class", "add", {"parent", "1:", "classid", cls, "htb", "rate", "1000kbit"});
    const size_t hfsc = probe("qdisc", "add", {"parent", "1:2", "handle", "2:", "hfsc"});
    std::vector<std::string> leaf = {"parent", "1:3", "handle", "3:"};
    leaf.insert(leaf.end(), leaf_args.begin(), leaf_args.end());
    const size_t leaf_line = probe("qdisc", "add", leaf);
    const size_t mark = probe("filter", "add",
                              {"parent", "1:", "protocol", "ip", "prio", "1", "u32", "match", "mark", "0x100", "0xfff00",
                               "flowid", "1:1"});
    const std::vector<bool> ok = tc_run_probe();
    // An index past the end of the results counts as refused.
    auto took = [&](size_t line) { return line < ok.size() && ok[line]; };
    QosTcFeatures f;
    f.hfsc = took(hfsc);
    f.leaf = took(leaf_line);
    f.mark_match = took(mark) && dump_shows_mark(dev);
    return f;
}
