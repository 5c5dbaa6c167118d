// The IPv6 rule set, built from the settings on every firewall start and
// loaded whole (ipv6_rule_set.h): chains rebuilt from nothing, with DROP
// policies for INPUT and FORWARD.
#include <string>
#include <vector>

#include "firewall/builders.h"
#include "firewall/firewall.h"
#include "firewall/fw_values.h"
#include "firewall/ipv6_rule_set.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/iflist.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/router_mode.h"
#include "platform/utils/strings.h"
#include "platform/utils/wan_types.h"

namespace {

using Args = std::vector<std::string>;

// What every step of the set reads.
struct Ip6Build {
    const FwContext &ctx;
    std::string w;    // WAN interface, "" when none or not a valid name
    std::string lan;  // `lan_ifname`
    int level;        // log level, 0 when logging is off
    const std::string &a, &d, &r;  // log_accept, log_drop, log_reject
    Ip6RuleSet &set;
};

// A filter-table rule of the set.
void ip6(const Ip6Build &b, Args rule) {
    b.set.filter.push_back(std::move(rule));
}

bool set_and_not_zero(const char *key) {
    return *nvram_safe_get(key) && nvram_invmatch(key, "0");
}

// The tables start empty; only the log chains are declared.
void declare_chains(const Ip6Build &b) {
    insmod("nf_defrag_ipv6 nf_log_ipv6 ip6_tables nf_conntrack_ipv6 ip6table_filter ip6table_mangle");
    if (b.level > 0)
        b.set.filter_chains = {"logdrop", "logaccept", "logreject"};
}

void routing_header_and_state(const Ip6Build &b) {
    for (const char *chain : {"INPUT", "FORWARD", "OUTPUT"})
        ip6(b, {"-A", chain, "-m", "rt", "--rt-type", "0", "-j", b.d});
    ip6(b, {"-A", "INPUT", "-m", "conntrack", "--ctstate", "RELATED,ESTABLISHED", "-j", b.a});
    if (nvram_matchi("filter_invalid", 1))
        ip6(b, {"-A", "INPUT", "-m", "conntrack", "--ctstate", "INVALID", "-j", b.d});
}

// The brute-force chain of the IPv4 side, over IPv6: a source that opens a
// fourth connection within 60 s is dropped (one a minute still passes).
void brute_force_chain(const Ip6Build &b) {
    b.set.filter_chains.push_back("logbrute");
    ip6(b, {"-A", "logbrute", "-m", "recent", "--set", "--name", "BRUTEFORCE6", "--rsource"});
    ip6(b, {"-A", "logbrute", "-m", "recent", "!", "--update", "--seconds", "60", "--hitcount", "4", "--name",
            "BRUTEFORCE6", "--rsource", "-j", "RETURN"});
    ip6(b, {"-A", "logbrute", "-m", "limit", "--limit", "1/min", "--limit-burst", "1", "-j", "RETURN"});
    if (b.level > 0)
        ip6(b, {"-A", "logbrute", "-j", "LOG", "--log-prefix", "[DROP BRUTEFORCE] : ", "--log-tcp-options",
                "--log-ip-options"});
    ip6(b, {"-A", "logbrute", "-j", "DROP"});
}

// A remote-management port open on the WAN, behind the brute-force chain
// when its limit is on (as over IPv4).
void management_port(const Ip6Build &b, const std::string &port, bool limited) {
    if (limited)
        ip6(b, {"-A", "INPUT", "-i", b.w, "-p", "tcp", "--dport", port, "-j", "logbrute"});
    ip6(b, {"-A", "INPUT", "-i", b.w, "-p", "tcp", "--dport", port, "-j", b.a});
}

void remote_management(const Ip6Build &b) {
    if (b.w.empty())
        return;
    bool http = nvram_matchi("remote_management", 1) && set_and_not_zero("http_wanport");
    bool ssh = nvram_matchi("remote_mgt_ssh", 1) && set_and_not_zero("sshd_wanport") && nvram_matchi("sshd_enable", 1);
    bool telnet =
        nvram_matchi("remote_mgt_telnet", 1) && set_and_not_zero("telnet_wanport") && nvram_matchi("telnetd_enable", 1);
    const char *ssh_port = nvram_safe_get("sshd_port");
    if (ssh && !fw_is_port(ssh_port)) {
        fw_skip("sshd_port", ssh_port, "not a port");
        ssh = false;
    }
    const bool limit_ssh = ssh && nvram_matchi("limit_ssh", 1);
    const bool limit_telnet = telnet && nvram_matchi("limit_telnet", 1);
    if (limit_ssh || limit_telnet)
        brute_force_chain(b);
    if (http)
        management_port(b, std::to_string(b.ctx.web_lanport), false);
    if (ssh)
        management_port(b, ssh_port, limit_ssh);
    if (telnet)
        management_port(b, "23", limit_telnet);
}

// Loopback only on lo, no unique-local sources from the WAN, the DHCPv6
// client's replies.
void spoofed_sources_and_replies(const Ip6Build &b) {
    ip6(b, {"-A", "INPUT", "-i", "lo", "-j", b.a});
    ip6(b, {"-A", "INPUT", "!", "-i", "lo", "-s", "::1/128", "-j", b.d});
    ip6(b, {"-A", "FORWARD", "-s", "::1/128", "-j", b.d});
    if (!b.w.empty()) {
        ip6(b, {"-A", "INPUT", "-i", b.w, "-s", "fc00::/7", "-j", b.d});
        ip6(b, {"-A", "FORWARD", "-i", b.w, "-s", "fc00::/7", "-j", b.d});
    }
    ip6(b, {"-A", "FORWARD", "-m", "conntrack", "--ctstate", "RELATED,ESTABLISHED", "-j", b.a});
    ip6(b, {"-A", "INPUT", "-p", "udp", "--sport", "547", "--dport", "546", "-m", "conntrack", "--ctstate", "NEW", "-j",
            b.a});
}

// Link-local sources are the router's own links: from the WAN they are the
// ISP's segment and every neighbour on it, so they are taken from every
// interface but the WAN. From the WAN link come only what the router asks
// for there: its neighbour discovery and multicast listener messages (rules
// of their own), the DHCPv6 server's replies to the client's port (from any
// port: servers that answer from one of their own are not caught by the
// reply rule above), and OSPFv3, which speaks from link-local addresses,
// when ospf6d runs.
void link_local_sources(const Ip6Build &b) {
    if (b.w.empty()) {
        ip6(b, {"-A", "INPUT", "-s", "fe80::/10", "-j", b.a});
        return;
    }
    ip6(b, {"-A", "INPUT", "!", "-i", b.w, "-s", "fe80::/10", "-j", b.a});
    ip6(b, {"-A", "INPUT", "-i", b.w, "-s", "fe80::/10", "-p", "udp", "--dport", "546", "-j", b.a});
    for (const std::string &word : foreach_words(nvram_safe_get("wk_mode"), " ", 32))
        if (word == "ospf6") {
            ip6(b, {"-A", "INPUT", "-i", b.w, "-s", "fe80::/10", "-p", "89", "-j", b.a});
            break;
        }
}

void lan_and_routed_interfaces(const Ip6Build &b) {
    if (fw_is_ifname(b.lan)) {
        ip6(b, {"-A", "INPUT", "-i", b.lan, "-j", b.a});
        link_local_sources(b);
        ip6(b, {"-A", "INPUT", "-d", "ff00::/8", "-j", b.a});
        ip6(b, {"-A", "FORWARD", "-m", "conntrack", "--ctstate", "NEW", "-i", b.lan, "-j", b.a});
    }
    for (const std::string &word : foreach_words(b.ctx.iflist, " ", 32)) {
        if (word == b.w || word == b.lan || !is_routed_iface(word.c_str()) || !fw_is_ifname(word))
            continue;
        ip6(b, {"-A", "FORWARD", "-m", "conntrack", "--ctstate", "NEW", "-i", word, "-j", b.a});
        ip6(b, {"-A", "INPUT", "-i", word, "-j", b.a});
    }
}

// The marks of the IPv4 mangle writer first, then MSS clamping and the hop
// limit of tethered links. Written whole, the table needs no delete before
// an add to keep one copy.
void mangle_rules(const Ip6Build &b) {
    b.set.mangle = b.ctx.ip6_mangle;
    b.set.mangle.push_back(
        {"-A", "FORWARD", "-p", "tcp", "-m", "tcp", "--tcp-flags", "SYN,RST", "SYN", "-j", "TCPMSS",
         "--clamp-mss-to-pmtu"});
    if (wan_type().mobile && !b.w.empty()) {
        insmod("xt_HL");
        b.set.mangle.push_back({"-I", "POSTROUTING", "-o", b.w, "-j", "HL", "--hl-set", "65"});
    }
}

struct Icmp6Group {
    std::vector<const char *> types;
    bool link_local;       // only from fe80::/10
    const char *hop_limit;  // required hop limit, or null
};

const Icmp6Group ICMP6_INPUT[] = {
    {{"1", "2", "3", "4", "128", "129"}, false, nullptr},
    {{"133", "134", "135", "136", "141", "142"}, false, "255"},
    {{"130", "131", "132", "143"}, true, nullptr},
    {{"148", "149"}, false, "255"},
    {{"151", "152", "153"}, true, "1"},
    {{"144", "145", "146", "147"}, false, nullptr},
};

void icmp6_rules(const Ip6Build &b) {
    ip6(b,
        {"-A", "INPUT", "-p", "ipv6-icmp", "--icmpv6-type", "128", "-j", b.a, "-m", "limit", "--limit", "30/minute"});
    for (const Icmp6Group &g : ICMP6_INPUT) {
        for (const char *type : g.types) {
            Args rule = {"-A", "INPUT"};
            if (g.link_local)
                rule.insert(rule.end(), {"-s", "fe80::/10"});
            rule.insert(rule.end(), {"-p", "ipv6-icmp", "-m", "icmp6", "--icmpv6-type", type});
            if (g.hop_limit)
                rule.insert(rule.end(), {"-m", "hl", "--hl-eq", g.hop_limit});
            rule.insert(rule.end(), {"-j", b.a});
            ip6(b, rule);
        }
    }
    for (const char *type : {"1", "2", "3", "4", "128", "129"})
        ip6(b, {"-A", "FORWARD", "-p", "ipv6-icmp", "-m", "icmp6", "--icmpv6-type", type, "-j", b.a});
}

void tunnel_rules(const Ip6Build &b) {
    const char *typ = nvram_safe_get("ipv6_typ");
    std::string t = typ;
    if (t == "ipv6rd" || t == "ipv6in4" || t == "ipv6to4")
        eval_va("iptables", "-I", "INPUT", "-p", "41", "-j", b.a);
    const char *end = nvram_safe_get("ipv6_tun_end_ipv4");
    if (t == "ipv6in4" && *end && std::string(end) != "0.0.0.0") {
        if (sv_valid_ipaddr(end))
            eval_va("iptables", "-I", "INPUT", "-p", "icmp", "-s", end, "-j", b.a);
        else
            fw_skip("ipv6_tun_end_ipv4", end, "not an address");
    }
    if (t == "ipv6in4")
        ip6(b, {"-A", "FORWARD", "-o", "ip6tun", "-j", b.a});
}

// Everything not accepted above: open with the filter off, else rejected.
void final_verdicts(const Ip6Build &b) {
    if (nvram_match("filter", "off") || wan_type().disabled) {
        ip6(b, {"-I", "INPUT", "-j", b.a});
        ip6(b, {"-I", "FORWARD", "-j", b.a});
    } else if (b.level > 0) {
        ip6(b, {"-A", "INPUT", "-j", b.r});
        ip6(b, {"-A", "FORWARD", "-j", b.r});
    } else {
        ip6(b, {"-A", "INPUT", "-j", "REJECT", "--reject-with", "icmp6-adm-prohibited"});
        ip6(b, {"-A", "FORWARD", "-j", "REJECT", "--reject-with", "icmp6-adm-prohibited"});
    }
}

void log_chains(const Ip6Build &b) {
    if (b.level <= 0)
        return;
    const Args options = {"--log-tcp-sequence", "--log-tcp-options", "--log-ip-options"};
    auto log_rule = [&](const char *chain, std::vector<std::string> match, const char *prefix) {
        Args rule = {"-A", chain};
        rule.insert(rule.end(), match.begin(), match.end());
        rule.insert(rule.end(), {"-j", "LOG", "--log-prefix", prefix});
        rule.insert(rule.end(), options.begin(), options.end());
        ip6(b, rule);
    };
    if (nvram_matchi("log_accepted", 1))
        log_rule("logaccept", {"-m", "state", "--state", "NEW"}, "ACCEPT ");
    ip6(b, {"-A", "logaccept", "-j", "ACCEPT"});
    if (nvram_matchi("log_dropped", 1)) {
        log_rule("logdrop", {"-m", "state", "--state", "NEW"}, "DROP ");
        if (has_gateway() && nvram_matchi("filter_invalid", 1))
            log_rule("logdrop", {"-m", "state", "--state", "INVALID"}, "DROP ");
    }
    ip6(b, {"-A", "logdrop", "-j", "DROP"});
    if (nvram_matchi("log_rejected", 1))
        log_rule("logreject", {}, "WEBDROP ");
    ip6(b, {"-A", "logreject", "-p", "tcp", "-j", "REJECT", "--reject-with", "icmp6-adm-prohibited"});
}

void openvpn_server(const Ip6Build &b) {
    if (!(nvram_matchi("openvpn_enable", 1) && *nvram_safe_get("openvpn_v6netmask") && nvram_matchi("ipv6_enable", 1)))
        return;
    const char *port = nvram_safe_get("openvpn_port");
    bool udp = nvram_match("openvpn_proto", "udp") || nvram_match("openvpn_proto", "udp6");
    bool tcp = nvram_match("openvpn_proto", "tcp-server") || nvram_match("openvpn_proto", "tcp6-server");
    if ((udp || tcp) && fw_is_port(port))
        ip6(b, {"-I", "INPUT", "-p", udp ? "udp" : "tcp", "--dport", port, "-i", b.w, "-j", b.a});
    if (nvram_match("openvpn_tuntap", "tun")) {
        ip6(b, {"-I", "INPUT", "-i", "tun2", "-j", b.a});
        ip6(b, {"-I", "FORWARD", "-i", "tun2", "-j", b.a});
    }
}

// The steps in the order their rules are added.
constexpr void (*IPV6_STEPS[])(const Ip6Build &) = {
    declare_chains, routing_header_and_state, remote_management, spoofed_sources_and_replies,
    lan_and_routed_interfaces, mangle_rules, icmp6_rules, tunnel_rules,
    final_verdicts, log_chains, openvpn_server,
};

}  // namespace

void apply_ipv6_rules(const FwContext &ctx, const std::string &wan_if) {
    Ip6RuleSet set;
    const Ip6Build b{ctx,
                     fw_is_ifname(wan_if) ? wan_if : "",
                     nvram_safe_get("lan_ifname"),
                     nvram_matchi("log_enable", 1) ? nvram_geti("log_level") : 0,
                     ctx.log_accept,
                     ctx.log_drop,
                     ctx.log_reject,
                     set};
    for (auto step : IPV6_STEPS)
        step(b);
    load_ip6_rule_set(set);
}
