/*
 * Loads a collected IPv6 rule set into the kernel. The set is first turned into one restore text,
 * written to a volatile file and handed to ip6tables-restore. If the write or the load fails, the
 * same rules run as single ip6tables commands. Both routes walk TABLES, so filter comes before
 * mangle either way, but the fallback sets the filter policies with commands of its own: a policy
 * changed in TABLES must be changed there too.
 */
#include "firewall/ipv6_rule_set.h"

#include <string_view>

#include "firewall/firewall_start.h"
#include "platform/utils/exec.h"
#include "platform/utils/log.h"
#include "platform/utils/volatile_file.h"

namespace {

constexpr const char *LOADER_OUTPUT = "/tmp/.ipt6.out";

struct Table {
    const char *name;
    const char *header;  // built-in chains with their policies
    // A pointer to member, so one loop serves both tables: set.*t.rules picks the filter or the
    // mangle list.
    std::vector<Ip6Rule> Ip6RuleSet::*rules;
};

constexpr Table TABLES[] = {
    {"filter", ":INPUT DROP [0:0]\n:FORWARD DROP [0:0]\n:OUTPUT ACCEPT [0:0]\n", &Ip6RuleSet::filter},
    {"mangle",
     ":PREROUTING ACCEPT [0:0]\n:INPUT ACCEPT [0:0]\n:FORWARD ACCEPT [0:0]\n:OUTPUT ACCEPT [0:0]\n"
     ":POSTROUTING ACCEPT [0:0]\n",
     &Ip6RuleSet::mangle},
};

// A word as the loader reads it back: quoted when it holds a blank (the log
// prefixes); false when no form carries it.
bool append_word(std::string &line, std::string_view word) {
    // Tested before anything is appended, so a refused word leaves the line as it was.
    if (word.empty() || word.find_first_of("\"\\\n\r\t") != std::string_view::npos ||
        word.find('\0') != std::string_view::npos)
        return false;
    line += ' ';
    if (word.find(' ') == std::string_view::npos) {
        line += word;
    } else {
        line += '"';
        line += word;
        line += '"';
    }
    return true;
}

std::string rule_line(const Ip6Rule &rule) {
    std::string line;
    for (const std::string &word : rule)
        if (!append_word(line, word)) {
            std::string shown;
            for (const std::string &w : rule)
                shown += (shown.empty() ? "" : " ") + w;
            vl_loginfo("firewall", "IPv6 rule \"%s\" left out: a value is empty or would break the rule file",
                       shown.c_str());
            // Empty text adds no line to the file, so the other rules still load.
            return {};
        }
    // Each word came with a blank before it: {"-A", "INPUT"} gives " -A INPUT", and substr(1)
    // drops the first blank. A rule needs at least one word, since substr(1) throws on an empty
    // line.
    return line.substr(1) + "\n";
}

void run_rule(const char *table, const Ip6Rule &rule) {
    std::vector<std::string> argv = {"ip6tables", "-t", table};
    argv.insert(argv.end(), rule.begin(), rule.end());
    eval_argv(argv);
}

// The set as single commands, for a kernel whose loader refused the file.
void apply_rule_by_rule(const Ip6RuleSet &set) {
    // Flushed before -X, which refuses a chain that still holds rules or is jumped to.
    for (const Table &t : TABLES) {
        eval_va("ip6tables", "-t", t.name, "-F");
        eval_va("ip6tables", "-t", t.name, "-X");
    }
    // The chains must exist before a rule can jump to them.
    for (const std::string &chain : set.filter_chains)
        eval_va("ip6tables", "-N", chain);
    eval_va("ip6tables", "-P", "INPUT", "DROP");
    eval_va("ip6tables", "-P", "FORWARD", "DROP");
    eval_va("ip6tables", "-P", "OUTPUT", "ACCEPT");
    for (const Table &t : TABLES)
        for (const Ip6Rule &rule : set.*t.rules)
            run_rule(t.name, rule);
}

}  // namespace

std::string ip6_restore_text(const Ip6RuleSet &set) {
    std::string text;
    for (const Table &t : TABLES) {
        text += std::string("*") + t.name + "\n" + t.header;
        // User chains exist in the filter table alone; the "-" stands where a built-in chain has
        // its policy.
        if (t.rules == &Ip6RuleSet::filter)
            for (const std::string &chain : set.filter_chains)
                text += ":" + chain + " - [0:0]\n";
        for (const Ip6Rule &rule : set.*t.rules)
            text += rule_line(rule);
        text += "COMMIT\n";
    }
    return text;
}

void load_ip6_rule_set(const Ip6RuleSet &set) {
    if (write_volatile_file(IPV6_RULE_FILE, ip6_restore_text(set), 0600) != 0) {
        vl_loginfo("firewall", "error: cannot write %s: the IPv6 rules are applied one by one", IPV6_RULE_FILE);
        apply_rule_by_rule(set);
        return;
    }
    const char *argv[] = {"ip6tables-restore", IPV6_RULE_FILE, nullptr};
    int status = _evalpid(argv, LOADER_OUTPUT, 0, nullptr);
    if (status == 0)
        return;
    report_rejection("ip6tables-restore", IPV6_RULE_FILE, LOADER_OUTPUT, status);
    vl_loginfo("firewall", "the IPv6 rules are applied one by one");
    // The loader commits table by table, so filter may already be in place when mangle is refused;
    // the flush at the start of the fallback keeps its rules from being doubled.
    apply_rule_by_rule(set);
}
