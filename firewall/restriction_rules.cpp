// The contents of the access-restriction chains: grp_<N> selects the hosts
// of rule N (MAC, address, range, ports) and jumps to its target.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "firewall/builders.h"
#include "firewall/firewall.h"
#include "firewall/fw_values.h"
#include "firewall/restrictions.h"
#include "firewall/rule_file.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/match_pattern.h"
#include "platform/utils/strings.h"

namespace {

// Reads the numbered nvram settings of each restriction rule and turns them into iptables lines
// for the rule file. write_restriction_rules settles a rule's interfaces and its jump target once,
// then passes both to the MAC, address and port writers, so that a host matched by any of them
// ends at the same place. Values are checked before they reach a line, and a bad one costs only
// its own entry. The service filters come last for each rule, from definitions shared by all
// rules.
constexpr int RESTRICTION_RULES = 20;
constexpr size_t WORD_SIZE = 256;
constexpr size_t IF_WORD_SIZE = 32;

// The interfaces of "$IF:", checked; empty for all.
std::vector<std::string> rule_interfaces(const std::string &field) {
    std::vector<std::string> out;
    // An empty result means no -i match at all, so the rule holds on every interface.
    if (field.empty() || field == "Any")
        return out;
    for (std::string &word : foreach_words(field, " ", IF_WORD_SIZE)) {
        if (fw_is_ifname(word))
            out.push_back(std::move(word));
        else
            fw_skip("restriction interface", word, "not an interface name");
    }
    return out;
}

// One host match of rule n, once per interface of the rule (or once for all).
void emit_host_match(int n, const std::vector<std::string> &ifs, const char *match, const std::string &value,
                     const std::string &target) {
    // match carries the options and value their argument, as in "-p tcp --dport" with "80:90".
    if (ifs.empty()) {
        emit_chain_rule("grp_%d %s %s -j %s", n, match, value.c_str(), target.c_str());
        return;
    }
    for (const std::string &j : ifs)
        emit_chain_rule("grp_%d -i %s %s %s -j %s", n, j.c_str(), match, value.c_str(), target.c_str());
}

void emit_mac_group(const FwContext &ctx, int n, const std::vector<std::string> &ifs, const std::string &target) {
    const char *macs = nvram_nget("filter_mac_grp%d", n);
    if (!*macs)
        return;
    // The mac match modules are requested before the first line that uses them, and only when the
    // rule lists a MAC.
    fw_insmod(ctx, "ipt_mac xt_mac");
    for (const std::string &mac : foreach_words(macs, " ", WORD_SIZE)) {
        if (!fw_is_mac(mac)) {
            fw_skip("restriction MAC", mac, "not a MAC address");
            continue;
        }
        // Source and destination per interface, in that order.
        if (ifs.empty()) {
            emit_chain_rule("grp_%d -m mac --mac-source %s -j %s", n, mac.c_str(), target.c_str());
            // Matching on the destination MAC depends on an extension; without it only frames sent
            // by the host are matched.
            if (fw_has(ctx, EXT_MAC_DEST))
                emit_chain_rule("grp_%d -m mac --mac-destination %s -j %s", n, mac.c_str(), target.c_str());
            continue;
        }
        for (const std::string &j : ifs) {
            emit_chain_rule("grp_%d -i %s -m mac --mac-source %s -j %s", n, j.c_str(), mac.c_str(), target.c_str());
            if (fw_has(ctx, EXT_MAC_DEST))
                emit_chain_rule("grp_%d -i %s -m mac --mac-destination %s -j %s", n, j.c_str(), mac.c_str(),
                                target.c_str());
        }
    }
}

// The blocks of one "filter_ip_grp" entry: "a.b.c.d-e.f.g.h", "10-20", "7".
std::vector<std::string> ip_group_blocks(const std::string &prefix, const std::string &entry) {
    size_t dash = entry.find('-');
    if (dash == std::string::npos) {
        int host;
        // A host number of 0 or a text without a leading number is dropped without a log line.
        if (sscanf(entry.c_str(), "%d", &host) != 1 || host == 0)
            return {};
        std::string block = prefix + std::to_string(host);
        if (!sv_valid_ipaddr(block)) {
            fw_skip("restriction address", entry, "not a host of the LAN");
            return {};
        }
        return {block};
    }
    std::string x = entry.substr(0, dash), y = entry.substr(dash + 1);
    std::string first, last;
    if (x.find('.') != std::string::npos && y.find('.') != std::string::npos) {
        first = x;
        last = y;
    } else if (atoi(x.c_str()) || atoi(y.c_str())) {
        first = prefix + x;
        last = prefix + y;
    } else {
        return {};
    }
    // An all-zero range counts as unset and is skipped without a log line.
    if (first == "0.0.0.0" && last == "0.0.0.0")
        return {};
    // One range can become several blocks, each needing its own rules; an empty list means an end
    // did not parse or the range runs backwards.
    std::vector<std::string> blocks = foreach_words(range_to_cidrs(first.c_str(), last.c_str()), " ");
    if (blocks.empty())
        fw_skip("restriction range", entry, "not an address range");
    return blocks;
}

void emit_port_group(int n, const std::vector<std::string> &ifs, const std::string &target) {
    for (const std::string &entry : foreach_words(nvram_nget("filter_dport_grp%d", n), " ", WORD_SIZE)) {
        auto proto = getentrybyidx(entry, 0), first = getentrybyidx(entry, 1), last = getentrybyidx(entry, 2);
        // The last field being there stands for the two before it, which are dereferenced from
        // here on.
        if (!last || *proto == "disable")
            continue;
        if (!fw_is_port_range(*first + ":" + *last)) {
            fw_skip("restriction port", entry, "port range not valid");
            continue;
        }
        std::string range = *first + ":" + *last;
        // "both" sets the two flags, so it gives one tcp and one udp line where a single protocol
        // gives one.
        bool tcp = *proto == "tcp" || *proto == "both", udp = *proto == "udp" || *proto == "both";
        // tcp then udp, per interface of the rule.
        std::vector<std::string> each = ifs.empty() ? std::vector<std::string>{""} : ifs;
        for (const std::string &j : each) {
            // Handing over one interface at a time keeps its tcp and udp lines together; the whole
            // list would put every tcp line first. The empty name stands for all interfaces and
            // becomes an empty list again.
            std::vector<std::string> one = j.empty() ? std::vector<std::string>{} : std::vector<std::string>{j};
            if (tcp)
                emit_host_match(n, one, "-p tcp --dport", range, target);
            if (udp)
                emit_host_match(n, one, "-p udp --dport", range, target);
        }
    }
}

}  // namespace

// Each block gives two lines per interface, so a range of four blocks on two interfaces writes
// sixteen. With ifs empty it is two lines per block.
void emit_ip_group(const std::string &prefix, int n, const std::vector<std::string> &ifs,
                   const std::string &target) {
    for (const std::string &entry : foreach_words(nvram_nget("filter_ip_grp%d", n), " ", WORD_SIZE)) {
        for (const std::string &block : ip_group_blocks(prefix, entry)) {
            // Source and destination per interface, in that order.
            if (ifs.empty()) {
                emit_chain_rule("grp_%d -s %s -j %s", n, block.c_str(), target.c_str());
                emit_chain_rule("grp_%d -d %s -j %s", n, block.c_str(), target.c_str());
                continue;
            }
            for (const std::string &j : ifs) {
                emit_chain_rule("grp_%d -i %s -s %s -j %s", n, j.c_str(), block.c_str(), target.c_str());
                emit_chain_rule("grp_%d -i %s -d %s -j %s", n, j.c_str(), block.c_str(), target.c_str());
            }
        }
    }
}

void write_restriction_rules(const FwContext &ctx) {
    std::vector<FilterService> services;  // read once, when a rule needs them
    bool services_read = false;
    for (int n = 1; n <= RESTRICTION_RULES; ++n) {
        const char *rule = nvram_nget("filter_rule%d", n);
        // Unset rules are skipped, so gaps in the numbering do no harm.
        if (!*rule)
            continue;
        std::vector<std::string> ifs = rule_interfaces(find_match_pattern("IF", rule, "", 40));
        std::string stat = find_match_pattern("STAT", rule, "", 15);
        // Only these two states write anything: 1 sends the hosts to the drop target, 2 to the
        // rule's own advgrp chain, rule 14 excepted.
        if (stat != "1" && stat != "2")
            continue;
        // Rule 14 filtering services still drops its hosts completely.
        std::string target = stat == "1" || n == 14 ? vl_cut(ctx.log_drop, 15) : vl_sprintf("advgrp_%d", n);
        emit_mac_group(ctx, n, ifs, target);
        emit_ip_group(ctx.lan_prefix, n, ifs, target);
        emit_port_group(n, ifs, target);
        // Fetched at the first active rule with a service group and kept for the later ones. Until
        // then emit_service_filters gets an empty list, which is enough for a rule that names no
        // services.
        if (!services_read && *nvram_nget("filter_port_grp%d", n)) {
            services = parse_filter_services(get_filter_services());
            services_read = true;
        }
        emit_service_filters(ctx, n, services);
    }
}
