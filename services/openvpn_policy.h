// The OpenVPN client's policy list `openvpncl_route`: one rule of routing
// table 10 per line ("#" starts a comment), a line starting with a digit
// being a source address ("from " is put in front).
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr const char *PBR_TABLE = "10";

struct PolicyRule {
    std::string text;                   // the rule as ip reads it, for log lines
    std::vector<std::string> selector;  // its words, each checked for its keyword
    std::string source;                 // the line was one source address: it
    std::string iif;                    // the line was "iif NAME": NAME
    std::string port_option;            // the line was "sport N" or "dport N[-M]": "--sport" or "--dport"
    std::string ports;                  // ... and the ports as iptables writes them ("N:M")
};

// The rules of the list that are sound; each line left out is logged.
std::vector<PolicyRule> parse_policy_list(std::string_view list);

// The argument vector that adds the rule to table 10.
std::vector<std::string> policy_rule_command(const PolicyRule &rule);
