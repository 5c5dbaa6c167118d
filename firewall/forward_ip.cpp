// One-to-one NAT ("forward_ip": name>state>external>internal): an address
// alias on the WAN for each external address, DNAT to the internal host and
// SNAT back.
#include <string>

#include "firewall/builders.h"
#include "firewall/fw_values.h"
#include "firewall/rule_file.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/exec.h"
#include "platform/utils/strings.h"

namespace {
constexpr size_t ENTRY_SIZE = 256;
}

// Makes two separate passes over the same list: with snat false it brings up the aliases and
// writes the DNAT rules and FORWARD lines, with snat true it writes nothing but the SNAT rules.
// The FORWARD lines are only queued here; build_forward_rules places them when it calls
// flush_deferred_filter_rules.
void emit_forward_ip(const FwContext &ctx, bool snat) {
    const char *w = ctx.wan_if.c_str();
    int k = 0;
    for (const std::string &entry : foreach_words(nvram_safe_get("forward_ip"), " ", ENTRY_SIZE)) {
        auto state = getentrybyidx(entry, 1), ext = getentrybyidx(entry, 2), in = getentrybyidx(entry, 3);
        if (!in)
            continue;  // no alias number for an entry without its four fields
        // The number is taken before the addresses are checked, so a skipped or disabled entry
        // still uses one up. With three enabled entries and a bad address in the second, the
        // aliases are :0 and :2.
        int number = k++;
        if (!sv_valid_ipaddr(*ext) || !sv_valid_ipaddr(*in)) {
            fw_skip("one-to-one NAT", entry, "address not valid");
            continue;
        }
        bool enabled = *state != "off";
        if (snat) {
            if (enabled)
                emit_postrouting_rule("-o %s -s %s -j SNAT --to-source %s", w, in->c_str(), ext->c_str());
            continue;
        }
        if (enabled) {
            if (!ctx.wan_if.empty())
                eval_va("ifconfig", vl_sprintf("%s:%d", w, number), *ext, "netmask", "255.255.255.255", "up");
            emit_prerouting_rule("-i %s -d %s -j DNAT --to-destination %s", w, ext->c_str(), in->c_str());
        }
        // Enabled: only what came through the translation.
        if (enabled)
            defer_filter_rule("-A FORWARD -i %s -d %s -m conntrack --ctstate DNAT -j %s\n", w, in->c_str(),
                              ctx.log_accept.c_str());
        else
            defer_filter_rule("-A FORWARD -i %s -d %s -j %s\n", w, in->c_str(), ctx.log_drop.c_str());
    }
}

// Counts every word of the list, malformed ones included, so its numbers reach at least as far as
// those emit_forward_ip gave out for the same list.
void remove_forward_ip_aliases(const std::string &wan_if) {
    if (wan_if.empty())
        return;
    int k = 0;
    for (const std::string &word : foreach_words(nvram_safe_get("forward_ip"), " ")) {
        (void)word;
        eval_va("ifconfig", vl_sprintf("%s:%d", wan_if.c_str(), k++), "0.0.0.0");
    }
}
