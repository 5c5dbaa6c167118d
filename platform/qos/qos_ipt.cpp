/*
 * Runs and batches the mangle rules of a build, for IPv4 and IPv6 separately. Queued chains and
 * rules collect in one Queue per family; flush() turns a queue into a single restore file and
 * falls back to separate commands if that load fails. Every direct command goes through qos_ipt(),
 * which flushes first, so queued and direct rules take effect in call order. Whoever queues last
 * must see to a final qos_ipt_flush().
 */
#include "platform/qos/qos_ipt.h"

#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/log.h"
#include "platform/utils/volatile_file.h"

namespace {

struct Tool {
    const char *run;      // the command
    const char *restore;  // its loader
    const char *batch;    // the loader's file
};
constexpr Tool TOOLS[] = {
    {"iptables", "iptables-restore", QOS_IPT_BATCH},
    {"ip6tables", "ip6tables-restore", QOS_IP6T_BATCH},
};

const Tool &tool(IpFamily f) {
    return TOOLS[f == IpFamily::V4 ? 0 : 1];
}

struct Queue {
    std::vector<std::string> chains;
    std::vector<std::vector<std::string>> rules;
};

Queue &queued(IpFamily f) {
    static Queue queues[2];
    return queues[f == IpFamily::V4 ? 0 : 1];
}

// The restore file is split at blanks and its quotes are interpreted, so a word with either would
// change the rule, and a newline would start another one. The cast keeps bytes from 0x80 up from
// counting as negative and being refused as control characters.
bool rule_word(std::string_view w) {
    if (w.empty())
        return false;
    for (char c : w)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '"' || c == '\'')
            return false;
    return true;
}

bool expected_to_fail(const std::vector<std::string> &args) {
    for (const std::string &a : args)
        if (a == "-D" || a == "-F" || a == "-X")
            return true;
    return false;
}

std::vector<std::string> command(IpFamily f, const std::vector<std::string> &args) {
    std::vector<std::string> argv = {tool(f).run};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// One command at a time, logging the refused ones.
void run_one_by_one(IpFamily f, const Queue &q) {
    for (const std::string &chain : q.chains) {
        // -N fails when the chain exists and -F then empties it, so the pair gives the same empty
        // chain as the ":" line of the restore file.
        eval_argv_silence(command(f, {"-t", "mangle", "-N", chain}));
        eval_argv_silence(command(f, {"-t", "mangle", "-F", chain}));
    }
    for (const std::vector<std::string> &rule : q.rules) {
        // Queued rules carry no table name, because the restore file states it once in "*mangle";
        // a command of its own needs it again.
        std::vector<std::string> argv = command(f, {"-t", "mangle"});
        argv.insert(argv.end(), rule.begin(), rule.end());
        if (eval_argv_silence(argv) != 0) {
            std::string shown;
            for (const std::string &w : rule) shown += " " + w;
            vl_loginfo("qos", "%s refused:%s", tool(f).run, shown.c_str());
        }
    }
}

void flush(IpFamily f) {
    Queue q = std::move(queued(f));
    // Emptied before loading, so a batch is tried once whatever its outcome and a later flush
    // cannot add the same rules again.
    queued(f) = Queue{};
    if (q.rules.empty() && q.chains.empty())
        return;
    std::string text = "*mangle\n";
    for (const std::string &chain : q.chains) text += ":" + chain + " - [0:0]\n";
    for (const std::vector<std::string> &rule : q.rules) {
        for (size_t i = 0; i < rule.size(); ++i) {
            if (i)
                text += ' ';
            text += rule[i];
        }
        text += '\n';
    }
    text += "COMMIT\n";
    const Tool &t = tool(f);
    // The loader applies a table only at COMMIT, so after a refusal none of the batch is in place
    // and the fallback can start from the first rule without doubling any.
    if (write_volatile_file(t.batch, text, 0600) == 0 && eval_va_silence(t.restore, "--noflush", t.batch) == 0)
        return;
    run_one_by_one(f, q);
}

}  // namespace

bool qos_ipv6_on() {
    static const bool on = nvram_matchi("ipv6_enable", 1);  // one build per process
    return on;
}

void qos_ipt(IpFamily family, const std::vector<std::string> &args) {
    // Flushes both families, even though the command below concerns only one.
    qos_ipt_flush();
    std::vector<std::string> argv = command(family, args);
    if (expected_to_fail(args))
        eval_argv_silence(argv);
    else
        eval_argv(argv);
}

void qos_ipt46(const std::vector<std::string> &args) {
    qos_ipt(IpFamily::V4, args);
    if (qos_ipv6_on())
        qos_ipt(IpFamily::V6, args);
}

bool qos_ipt_queue(IpFamily family, std::vector<std::string> rule) {
    for (const std::string &w : rule)
        if (!rule_word(w)) {
            std::string shown;
            for (const std::string &v : rule) shown += " " + v;
            vl_loginfo("qos", "mangle rule refused, a word would not stay one word:%s", shown.c_str());
            return false;
        }
    queued(family).rules.push_back(std::move(rule));
    return true;
}

bool qos_ipt_queue_chain(IpFamily family, const std::string &chain) {
    // rule_word() refuses an empty name, which makes chain[0] valid here. A leading "-" would be
    // read as an option by the -N command of the fallback.
    if (!rule_word(chain) || chain[0] == '-') {
        vl_loginfo("qos", "mangle chain refused: \"%s\" is not a chain name", chain.c_str());
        return false;
    }
    queued(family).chains.push_back(chain);
    return true;
}

void qos_ipt_flush() {
    flush(IpFamily::V4);
    flush(IpFamily::V6);
}
