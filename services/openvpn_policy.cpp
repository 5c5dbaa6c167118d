// Each line of the policy list becomes the words of one "ip rule add": the
// selectors ip knows, each followed by a value of its kind, and nothing else,
// so a line can neither pick another table nor reach a shell.
#include "services/openvpn_policy.h"

#include <algorithm>
#include <cctype>

#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "services/openvpn_common.h"

namespace {

bool digits(std::string_view s) {
    return !s.empty() && s.size() <= 10 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A number as ip reads one: decimal or 0x hexadecimal.
bool number(std::string_view s) {
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        return s.size() <= 10 && std::all_of(s.begin() + 2, s.end(), [](unsigned char c) { return std::isxdigit(c); });
    return digits(s);
}

// "N" or "N-M" with bound checks.
bool range(std::string_view s, long high) {
    const size_t dash = s.find('-');
    if (dash == std::string_view::npos) return sv_valid_range(s, 0, high);
    return sv_valid_range(s.substr(0, dash), 0, high) && sv_valid_range(s.substr(dash + 1), 0, high);
}

// An IPv4 address with an optional prefix length 1-32.
bool ipv4_prefix(std::string_view s) {
    const size_t slash = s.find('/');
    if (slash == std::string_view::npos) return sv_valid_ipaddr(s);
    return sv_valid_ipaddr(s.substr(0, slash)) && sv_valid_range(s.substr(slash + 1), 1, 32);
}

bool address(std::string_view s) { return s == "all" || ipv4_prefix(s); }
bool mark(std::string_view s) {
    const size_t slash = s.find('/');
    return slash == std::string_view::npos ? number(s) : number(s.substr(0, slash)) && number(s.substr(slash + 1));
}
bool protocol(std::string_view s) {
    return !s.empty() && s.size() < 16 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c); });
}
bool port_range(std::string_view s) { return range(s, 65535); }
bool uid_range(std::string_view s) { return s.find('-') != std::string_view::npos && range(s, 4294967295L); }

struct Selector {
    const char *keyword;
    bool (*valid)(std::string_view);  // null: the keyword takes no value
};

constexpr Selector SELECTORS[] = {
    {"not", nullptr},         {"from", address},      {"to", address},      {"iif", valid_ifname},
    {"oif", valid_ifname},    {"tos", number},        {"dsfield", number},  {"fwmark", mark},
    {"ipproto", protocol},    {"sport", port_range},  {"dport", port_range}, {"uidrange", uid_range},
    {"priority", number},     {"preference", number}, {"pref", number},     {"order", number},
};

const Selector *selector(std::string_view word) {
    for (const Selector &s : SELECTORS)
        if (word == s.keyword) return &s;
    return nullptr;
}

// The words that look like addresses (a digit first, a dot in them) must be
// addresses: the rule is refused otherwise, with the log line users know.
bool addresses_sound(const std::vector<std::string> &words) {
    for (const std::string &w : words)
        if (std::isdigit(static_cast<unsigned char>(w[0])) && w.find('.') != std::string::npos && !ipv4_prefix(w))
            return false;
    return true;
}

// "" when the words are selectors with sound values, else why not.
std::string selector_fault(const std::vector<std::string> &words) {
    for (size_t i = 0; i < words.size(); ++i) {
        const Selector *s = selector(words[i]);
        if (!s) return "an unknown selector " + words[i];
        if (!s->valid) continue;
        if (i + 1 >= words.size() || !s->valid(words[i + 1])) return "no valid value of " + words[i];
        ++i;
    }
    return "";
}

// The line with its comment or carriage return cut off.
std::string rule_text(std::string_view line) {
    std::string text(line);
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) text = "from " + text;
    const size_t cut = text.find('#') != std::string::npos ? text.find('#') : text.find('\r');
    if (cut != std::string::npos) text.resize(cut);
    return text;
}

}  // namespace

std::vector<PolicyRule> parse_policy_list(std::string_view list) {
    std::vector<PolicyRule> rules;
    for (const std::string &line : foreach_words(list, "\n")) {
        if (line[0] == '#') continue;
        PolicyRule rule;
        rule.text = rule_text(line);
        rule.selector = foreach_words(rule.text, " \t\r\v\f");
        if (rule.selector.empty()) continue;
        if (!addresses_sound(rule.selector)) {
            vl_loginfo(OPENVPN_FACILITY, "ip rule %s has NO valid IP address, not added to table %s", rule.text.c_str(),
                       PBR_TABLE);
            continue;
        }
        if (const std::string fault = selector_fault(rule.selector); !fault.empty()) {
            vl_loginfo(OPENVPN_FACILITY, "ip rule %s has %s, not added to table %s", rule.text.c_str(), fault.c_str(),
                       PBR_TABLE);
            continue;
        }
        if (rule.selector.size() == 2) {
            const std::string &kind = rule.selector[0], &value = rule.selector[1];
            if (kind == "from" && std::isdigit(static_cast<unsigned char>(line[0]))) rule.source = value;
            if (kind == "iif") rule.iif = value;
            if (kind == "sport" || kind == "dport") {
                rule.port_option = "--" + kind;
                rule.ports = value;
                std::replace(rule.ports.begin(), rule.ports.end(), '-', ':');
            }
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

std::vector<std::string> policy_rule_command(const PolicyRule &rule) {
    std::vector<std::string> argv = {"ip", "rule", "add"};
    argv.insert(argv.end(), rule.selector.begin(), rule.selector.end());
    argv.insert(argv.end(), {"table", PBR_TABLE});
    return argv;
}
