// The mangle table: WAN priority marks, TOS clearing, MSS clamping, the TTL
// of tethered links.
#include <string>
#include <vector>

#include "firewall/builders.h"
#include "firewall/rule_file.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/iflist.h"
#include "platform/utils/wan_types.h"

namespace {

// The same rule for IPv6, loaded with the IPv6 set.
void add_ip6_mangle_rule(const FwContext &ctx, std::vector<std::string> rule) {
    // Callers start the rule with the chain name; "-A" goes in front here. mangle_rules() copies
    // this list into the IPv6 set, so the marks must be collected before that set is built.
    rule.insert(rule.begin(), "-A");
    ctx.ip6_mangle.push_back(std::move(rule));
}

// Marks traffic in both directions; the CLASSIFY and TOS rules match on this mark, so they must
// come after it in POSTROUTING.
void emit_wan_marks(const std::string &wan) {
    emit_prerouting_rule("-i %s -j MARK --set-mark 0x100000", wan.c_str());
    emit_postrouting_rule("-o %s -j MARK --set-mark 0x100000", wan.c_str());
}

void wan_priority(const FwContext &ctx, const std::string &wan, bool ipv6) {
    // Maps packet priority 0 to VLAN priority 6, and 1 to 0. Marked traffic gets class 0:1 below
    // and so leaves with VLAN priority 0. CLASSIFY does not end the chain, so the later DHCP rule
    // sets port 67 back to 0:0, which leaves with 6.
    eval_va("vconfig", "set_egress_map", wan, "0", "6");
    eval_va("vconfig", "set_egress_map", wan, "1", "0");
    fw_insmod(ctx, "nf_defrag_ipv6 nf_log_ipv6 ip6_tables nf_conntrack_ipv6 ip6table_filter ip6table_mangle xt_DSCP "
           "xt_CLASSIFY");
    emit_wan_marks(wan);
    emit_postrouting_rule("-m mark --mark 0x100000 -j CLASSIFY --set-class 0:1");
    emit_postrouting_rule("-o %s -p udp --dport 67 -j CLASSIFY --set-class 0:0", wan.c_str());
    if (!ipv6)
        return;
    add_ip6_mangle_rule(ctx, {"PREROUTING", "-i", wan, "-j", "MARK", "--set-mark", "0x100000"});
    add_ip6_mangle_rule(ctx, {"POSTROUTING", "-o", wan, "-j", "MARK", "--set-mark", "0x100000"});
    add_ip6_mangle_rule(ctx,
                        {"POSTROUTING", "-m", "mark", "--mark", "0x100000", "-j", "CLASSIFY", "--set-class", "0:1"});
    // DHCPv6 requests go to port 547, the counterpart of port 67 above; again this rule must
    // follow the general one.
    add_ip6_mangle_rule(
        ctx, {"POSTROUTING", "-o", wan, "-p", "udp", "--dport", "547", "-j", "CLASSIFY", "--set-class", "0:0"});
}

}  // namespace

void write_mangle_table(const FwContext &ctx) {
    const std::string &wan = ctx.wan_if;
    bool ipv6 = nvram_match("ipv6_enable", "1");
    write_rule_text("*mangle\n:PREROUTING ACCEPT [0:0]\n:OUTPUT ACCEPT [0:0]");
    // The egress map belongs to a VLAN interface, so the setting has no effect on another kind of
    // WAN.
    bool prio = nvram_matchi("wan_priority", 1) && isvlan(wan.c_str());
    if (prio)
        wan_priority(ctx, wan, ipv6);
    if (nvram_matchi("filter_tos", 1)) {
        fw_insmod(ctx, "xt_DSCP");
        // wan_priority() has already written the marks when it ran; this avoids a second copy.
        if (!prio)
            emit_wan_marks(wan);
        emit_postrouting_rule("-m mark --mark 0x100000 -j TOS --set-tos 0x00");
        if (ipv6)
            add_ip6_mangle_rule(ctx,
                                {"POSTROUTING", "-m", "mark", "--mark", "0x100000", "-j", "TOS", "--set-tos", "0x00"});
    }
    // The MSS is agreed in the SYN packets, so matching those is enough.
    emit_forward_rule("-p tcp --tcp-flags SYN,RST SYN -j TCPMSS --clamp-mss-to-pmtu");
    if (wan_type().mobile) {
        fw_insmod(ctx, "xt_HL");
        // Outgoing packets get a TTL of 65 whatever they carried before; mangle_rules() sets the
        // same hop limit for IPv6.
        insert_ttl_rule("-o %s -j TTL --ttl-set 65", wan.c_str());
    }
    write_rule_text("COMMIT");
}
