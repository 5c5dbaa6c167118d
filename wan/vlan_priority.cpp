/*
 * Sets the VLAN tag priority of outgoing packets by their kernel priority, and uses mangle rules
 * to choose that priority. The IPv4 rules are repeated for ip6tables when IPv6 is on.
 */
#include "wan/vlan_priority.h"

#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"

namespace wan {

namespace {

// Each rule is first removed (an old copy) and then appended.
void replace_mangle_rule(const char *tool, const std::vector<std::string> &rule) {
    // On a first run -D finds nothing to remove; its result is not looked at, so -A follows either
    // way.
    for (const char *action : {"-D", "-A"}) {
        std::vector<std::string> argv = {tool, "-t", "mangle", action};
        argv.insert(argv.end(), rule.begin(), rule.end());
        eval_argv(argv);
    }
}

}  // namespace

void set_vlan_priority(const std::string &ifname) {
    // Kernel priority 0 is tagged 6 and priority 1 is tagged 0. Class 0:1 below means priority 1,
    // so marked packets leave with tag priority 0.
    eval_va("vconfig", "set_egress_map", ifname, "0", "6");
    eval_va("vconfig", "set_egress_map", ifname, "1", "0");
    insmod("nf_defrag_ipv6 nf_log_ipv6 ip6_tables nf_conntrack_ipv6 ip6table_filter ip6table_mangle xt_DSCP "
           "xt_CLASSIFY");
    // Order matters: MARK does not end the chain, so the third rule sees the mark the second has
    // just set.
    const std::vector<std::vector<std::string>> rules = {
        {"PREROUTING", "-i", ifname, "-j", "MARK", "--set-mark", "0x100000"},
        {"POSTROUTING", "-o", ifname, "-j", "MARK", "--set-mark", "0x100000"},
        {"POSTROUTING", "-m", "mark", "--mark", "0x100000", "-j", "CLASSIFY", "--set-class", "0:1"},
    };
    for (const auto &rule : rules) replace_mangle_rule("iptables", rule);
    if (!nvram_match("ipv6_enable", "1"))
        return;
    for (const auto &rule : rules) replace_mangle_rule("ip6tables", rule);
    // Must come last: CLASSIFY does not end the chain either, so 0:0 replaces 0:1 here and DHCPv6
    // requests get tag priority 6.
    replace_mangle_rule("ip6tables",
                        {"POSTROUTING", "-o", ifname, "-p", "udp", "--dport", "547", "-j", "CLASSIFY", "--set-class",
                         "0:0"});
}

}  // namespace wan
