// The IPv6 rule set of one firewall start: the filter table (DROP policies
// for INPUT and FORWARD, the log chains) and the mangle table, collected as
// rules and loaded whole by one ip6tables-restore.
#pragma once

#include <string>
#include <vector>

constexpr const char *IPV6_RULE_FILE = "/tmp/.ipt6";

// One rule as its words: "-A" or "-I", the chain, matches and target.
using Ip6Rule = std::vector<std::string>;

struct Ip6RuleSet {
    std::vector<std::string> filter_chains;  // user chains of the filter table
    std::vector<Ip6Rule> filter;
    std::vector<Ip6Rule> mangle;
};

// The restore file: both tables, each replaced as a whole. A rule with a
// word the file cannot carry (empty, or holding a quote or a line break) is
// left out with a log line, as the command would have been refused.
std::string ip6_restore_text(const Ip6RuleSet &set);

// Writes and loads the file. When the loader rejects it (logged as an error
// with the line it named), the rules are applied one command each from
// flushed tables, with INPUT and FORWARD at DROP: a rule this kernel refuses
// costs only that rule.
void load_ip6_rule_set(const Ip6RuleSet &set);
