// The FORWARD chain: what the LAN and the other segments may send through
// the router, with the access-restriction jumps and the deferred lines of the
// port forwards.
#include <string>

#include "boot/boot.h"
#include "firewall/builders.h"
#include "firewall/firewall.h"
#include "firewall/fw_values.h"
#include "firewall/rule_file.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/iflist.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/router_mode.h"
#include "platform/utils/strings.h"
#include "platform/utils/wan_types.h"
#include "platform/utils/wanface.h"

namespace {

constexpr int RESTRICTION_RULES = 20;
constexpr size_t WORD_SIZE = 80;
constexpr size_t ENTRY_SIZE = 256;

// A host or URL list is enough on its own: the group counts as defined even when its filter_rule
// text starts with neither $STAT:1 nor $STAT:2.
bool restriction_defined(int n) {
    std::string rule = nvram_nget("filter_rule%d", n);
    return rule.starts_with("$STAT:1") || rule.starts_with("$STAT:2") || *nvram_nget("filter_web_host%d", n) ||
           *nvram_nget("filter_web_url%d", n);
}

// Groups are numbered from 1, so the loop runs 1 to 20 inclusive. The answer decides where
// build_forward_rules puts the accept for established connections.
bool restrictions_active() {
    for (int n = 1; n <= RESTRICTION_RULES; ++n)
        if (restriction_defined(n))
            return true;
    return false;
}

// `lan_ipaddr` and `lan_netmask` can stand in a rule (logged when not).
bool lan_net_valid() {
    if (sv_valid_ipaddr(nvram_safe_get("lan_ipaddr")) && sv_valid_netmask(nvram_safe_get("lan_netmask")))
        return true;
    fw_skip("LAN network", nvram_safe_get("lan_ipaddr"), "address or netmask not valid");
    return false;
}

// Each entry is proto>first>last. "both" satisfies both tests at the end of the loop, so
// both>20>25 gives a tcp and a udp rule for 20:25. Disabled or incomplete entries are passed over
// silently, bad ranges with a log line.
void emit_blocked_lan_ports(const FwContext &ctx) {
    const char *l = ctx.lan_if.c_str(), *d = ctx.log_drop.c_str();
    for (const std::string &entry : foreach_words(nvram_safe_get("filter_port"), " ", ENTRY_SIZE)) {
        auto proto = getentrybyidx(entry, 0), first = getentrybyidx(entry, 1), last = getentrybyidx(entry, 2);
        if (!last || *proto == "disable")
            continue;
        // Joining the two fields lets one check cover both ports and their order: 25>20 becomes
        // "25:20" and is refused.
        if (!fw_is_port_range(*first + ":" + *last)) {
            fw_skip("blocked port", entry, "port range not valid");
            continue;
        }
        if (*proto == "tcp" || *proto == "both")
            emit_forward_rule("-i %s -p tcp --dport %s:%s -j %s", l, first->c_str(), last->c_str(), d);
        if (*proto == "udp" || *proto == "both")
            emit_forward_rule("-i %s -p udp --dport %s:%s -j %s", l, first->c_str(), last->c_str(), d);
    }
}

// BGP and OLSR get a rule for the source port and one for the destination port, because the
// well-known port can be on either end of a forwarded packet. OSPF is an IP protocol of its own
// and has no ports to match.
void emit_routing_protocols(const char *a) {
    if (nvram_match("wk_mode", "ospf")) {
        emit_forward_rule("-p ospf -j %s", a);
    } else if (nvram_match("wk_mode", "bgp")) {
        emit_forward_rule("-p tcp --sport 179 -j %s", a);
        emit_forward_rule("-p tcp --dport 179 -j %s", a);
    } else if (nvram_match("wk_mode", "olsr")) {
        emit_forward_rule("-p udp --dport 698 -j %s", a);
        emit_forward_rule("-p udp --sport 698 -j %s", a);
    }
}

// With wl0_br1_nat at 1, br0 may open connections to br1 and only replies come back; at 2 the
// roles are swapped. With other values br1 may send to br0 in any state. In all three cases br1 is
// also let out to the WAN when there is a usable WAN interface name.
void emit_second_bridge(const char *a) {
    if (!nvram_matchi("wl0_br1_enable", 1))
        return;
    if (nvram_matchi("wl0_br1_nat", 1)) {
        emit_forward_rule("-i br0 -o br1 -j %s", a);
        emit_forward_rule("-o br0 -i br1 -m state --state ESTABLISHED,RELATED -j %s", a);
    } else if (nvram_matchi("wl0_br1_nat", 2)) {
        emit_forward_rule("-o br0 -i br1 -j %s", a);
        emit_forward_rule("-i br0 -o br1 -m state --state ESTABLISHED,RELATED -j %s", a);
    } else {
        emit_forward_rule("-i br1 -o br0 -j %s", a);
    }
    std::string wan = safe_get_wan_face();
    if (!wan.empty() && fw_is_ifname(wan))
        emit_forward_rule("-i br1 -o %s -j %s", wan.c_str(), a);
}

// PPTP has an accept for 1 and a drop for 0, while L2TP and IPsec have only the drop: when
// allowed, they rely on the accept for new LAN connections in emit_forward_policy. The drops
// therefore have to be written before that accept.
void emit_vpn_passthrough(const FwContext &ctx) {
    const char *w = ctx.wan_if.c_str(), *a = ctx.log_accept.c_str(), *d = ctx.log_drop.c_str();
    if (nvram_match("filter", "off") || ctx.wan_if.empty())
        return;
    if (nvram_matchi("pptp_pass", 1) && lan_net_valid()) {
        const char *lan_ip = nvram_safe_get("lan_ipaddr");
        int len = getmask(nvram_safe_get("lan_netmask"));
        emit_forward_rule("-o %s -s %s/%d -p tcp --dport %d -j %s", w, lan_ip, len, 1723, a);
        // PPTP uses TCP 1723 for control only and carries its data in GRE, so the tunnel needs
        // both rules.
        emit_forward_rule("-o %s -s %s/%d -p gre -j %s", w, lan_ip, len, a);
    }
    if (nvram_matchi("pptp_pass", 0))
        emit_forward_rule("-o %s -p tcp --dport %d -j %s", w, 1723, d);
    if (nvram_matchi("l2tp_pass", 0))
        emit_forward_rule("-o %s -p udp --dport %d -j %s", w, 1701, d);
    if (nvram_matchi("ipsec_pass", 0))
        emit_forward_rule("-o %s -p udp --dport %d -j %s", w, 500, d);
}

void emit_multicast(const FwContext &ctx) {
    if (doMultiCast() <= 0)
        return;
    // The stream comes from tvnicfrom in either of two IPTV setups, otherwise from the WAN. The
    // first setup does not look at whether tvnicfrom is set; an empty name is caught by the check
    // that follows.
    bool iptv = (nvram_matchi("dtag_vlan8", 1) && nvram_matchi("wan_vdsl", 1)) ||
                (wan_type().underlay && nvram_matchi("pptp_iptv", 1) && *nvram_safe_get("tvnicfrom"));
    std::string source = iptv ? nvram_safe_get("tvnicfrom") : ctx.wan_if;
    if (source.empty())
        return;
    if (!fw_is_ifname(source))
        return fw_skip("multicast", source, "not an interface name");
    emit_forward_rule("-i %s -p udp --destination %s -j %s", source.c_str(), "224.0.0.0/4", ctx.log_accept.c_str());
}

// Expects names already checked by forward_segments. Without a WAN, a segment gets at most its
// isolation rules and no general accept.
void emit_segment_rules(const FwContext &ctx, const std::vector<std::string> &segments) {
    const char *w = ctx.wan_if.c_str(), *a = ctx.log_accept.c_str(), *d = ctx.log_drop.c_str();
    for (const std::string &word : segments) {
        const char *seg = word.c_str();
        if (nvram_nmatch("1", "%s_isolation", seg)) {
            // This stops new connections from br0 into the isolated segment; emit_isolation_drops
            // handles the opposite direction.
            emit_forward_rule("-i br0 -o %s -m state --state NEW -j %s", seg, d);
            // The proxy port on the LAN address is opened by inserting at the head of INPUT, so
            // the rule is matched ahead of the drop that emit_iface_input_rules writes for new
            // connections from an isolated segment.
            if (nvram_matchi("privoxy_transp_enable", 1) && lan_net_valid())
                write_rule_text("-I INPUT -i %s -d %s/%s -p tcp --dport 8118 -j %s", seg,
                                nvram_safe_get("lan_ipaddr"), nvram_safe_get("lan_netmask"), a);
        }
        if (ctx.wan_if.empty())
            continue;
        if (fw_has(ctx, EXT_TRIGGER))
            emit_forward_rule("-i %s -o %s -j TRIGGER --trigger-type in", w, seg);
        // The trigger jump has to come before the accept below, since an accepted packet leaves
        // the chain and trigger_out would not see it.
        emit_forward_rule("-i %s -j trigger_out", seg);
        emit_forward_rule("-i %s -m state --state NEW -j %s", seg, a);
    }
}

// The other interfaces that can stand in a rule (logged when not).
std::vector<std::string> forward_segments(const FwContext &ctx) {
    // Names are checked once here, so the functions that take this list can put them into rules
    // without testing them again.
    std::vector<std::string> segments;
    for (std::string &word : other_interfaces(ctx, safe_get_wan_face(), WORD_SIZE)) {
        if (fw_is_ifname(word))
            segments.push_back(std::move(word));
        else
            fw_skip("interface", word, "not an interface name");
    }
    return segments;
}

// Nothing is written when openvpncl_spbr is 1. Otherwise the drop is the first rule
// build_forward_rules emits, so no later accept can let forwarded traffic out through the WAN. The
// router's own packets do not pass FORWARD and are not affected.
void emit_vpn_killswitch(const FwContext &ctx) {
    if (!nvram_matchi("openvpncl_enable", 1) || !nvram_matchi("openvpncl_killswitch", 1) ||
        nvram_match("openvpncl_spbr", "1"))
        return;
    emit_forward_rule("-o %s -j %s", ctx.wan_if.c_str(), ctx.log_drop.c_str());
    vl_loginfo("openvpn", "General Killswitch for OpenVPN enabled via Firewall");
}

// An isolated segment cannot open connections into the LAN.
void emit_isolation_drops(const FwContext &ctx, const std::vector<std::string> &segments) {
    // These drops must precede emit_segment_rules, which accepts new connections from each segment
    // whatever their destination and would otherwise open the LAN to an isolated one.
    for (const std::string &seg : segments)
        if (nvram_nmatch("1", "%s_isolation", seg.c_str()) && lan_net_valid())
            emit_forward_rule("-i %s -d %s/%s -m state --state NEW -j %s", seg.c_str(), nvram_safe_get("lan_ipaddr"),
                              nvram_safe_get("lan_netmask"), ctx.log_drop.c_str());
}

void emit_established(const FwContext &ctx) {
    emit_forward_rule("-m state --state RELATED,ESTABLISHED -j %s", ctx.log_accept.c_str());
}

// Only TCP leaving through the WAN is matched, and packets that already carry the router's WAN
// address are exempt. Without a valid WAN address the exemption cannot be written, so the whole
// rule is left out and logged.
void emit_invalid_drop(const FwContext &ctx) {
    if (!nvram_matchi("filter_invalid", 1))
        return;
    const char *wan_ip = nvram_safe_get("wan_ipaddr");
    if (sv_valid_ipaddr(wan_ip))
        emit_forward_rule("! -s %s -o %s -p tcp -m state --state INVALID -j %s", wan_ip, ctx.wan_if.c_str(),
                          ctx.log_drop.c_str());
    else
        fw_skip("filter_invalid", wan_ip, "WAN address not valid");
}

// Traffic is accepted in both directions and in any state, ahead of the lan2wan jumps, so the
// restrictions do not apply to the IPTV interface.
void emit_iptv_forward(const FwContext &ctx) {
    if (!nvram_matchi("dtag_vlan8", 1) || !nvram_matchi("wan_vdsl", 1))
        return;
    const char *tv = nvram_safe_get("tvnicfrom");
    if (!fw_is_ifname(tv))
        return fw_skip("IPTV", tv, "not an interface name");
    emit_forward_rule("-i %s -j %s", tv, ctx.log_accept.c_str());
    emit_forward_rule("-o %s -j %s", tv, ctx.log_accept.c_str());
}

// Routed segments with NAT, then everything else, pass the restrictions.
void emit_lan2wan_jumps(const std::vector<std::string> &segments) {
    for (const std::string &seg : segments)
        if (is_routed_iface(seg.c_str()) && nvram_nmatch("1", "%s_nat", seg.c_str()))
            emit_forward_rule("-i %s -j lan2wan", seg.c_str());
    // This jump has no interface match, so it also covers the LAN and the segments that got no
    // jump of their own.
    emit_forward_rule("-j lan2wan");
}

void emit_web_content_filter(const FwContext &ctx) {
    if (nvram_match("filter", "off") || !ctx.webfilter || ctx.wan_if.empty())
        return;
    // The module is requested before the rule is considered. The rule is then written only if the
    // extension exists, because an unknown match would make the loader reject the rule file. The
    // webfilter bits go in as one number: java (1) with cookie (4) gives --content 5.
    fw_insmod(ctx, "ipt_webstr");
    if (fw_has(ctx, EXT_WEBSTR))
        emit_forward_rule("-i %s -o %s -p tcp -m webstr --content %d -j %s", ctx.lan_if.c_str(), ctx.wan_if.c_str(),
                          ctx.webfilter, ctx.log_reject.c_str());
}

// Within the LAN, the PPTP server's lockdown, the LAN ports blocked outright.
void emit_lan_rules(const FwContext &ctx) {
    const char *l = ctx.lan_if.c_str();
    emit_forward_rule("-i %s -o %s -j %s", l, l, ctx.log_accept.c_str());
    // The lockdown drop matches everything still arriving from the LAN interface, so the
    // blocked-port rules and the later accept for new LAN connections have no effect while it is
    // set. Traffic that stays within the LAN is accepted just before it.
    if (nvram_matchi("pptpd_lockdown", 1))
        emit_forward_rule("-i %s -j %s", l, ctx.log_drop.c_str());
    if (!nvram_match("filter", "off"))
        emit_blocked_lan_ports(ctx);
}

// Inbound port triggers towards the LAN, and the DMZ host (what came through
// its translation).
void emit_lan_inbound(const FwContext &ctx) {
    const char *l = ctx.lan_if.c_str();
    if (!ctx.wan_if.empty()) {
        if (fw_has(ctx, EXT_TRIGGER))
            emit_forward_rule("-i %s -o %s -j TRIGGER --trigger-type in", ctx.wan_if.c_str(), l);
        emit_forward_rule("-i %s -j trigger_out", l);
    }
    if (ctx.dmz) {
        std::string host;
        // dmz_ipaddr holds just the host part: with the prefix "192.168.1." a value of 50 gives
        // 192.168.1.50. If the result is not a valid address, no DMZ rule is written.
        if (lan_host_address(ctx, nvram_safe_get("dmz_ipaddr"), host))
            emit_forward_rule("-o %s -d %s -m conntrack --ctstate DNAT -j %s", l, host.c_str(), ctx.log_accept.c_str());
    }
}

// New connections from the LAN and the user bridges; with the filter on,
// everything else is dropped.
void emit_forward_policy(const FwContext &ctx) {
    // The accepts must come before the bare drop at the end. With the filter off that drop is
    // missing, and packets that match nothing fall through to whatever follows in the chain or to
    // its policy.
    emit_forward_rule("-i %s -m state --state NEW -j %s", ctx.lan_if.c_str(), ctx.log_accept.c_str());
    emit_bridge_rules(ctx, "FORWARD", true);
    if (!nvram_match("filter", "off"))
        emit_forward_rule("-j %s", ctx.log_drop.c_str());
}

// The lan2wan jumps by schedule and the contents of the restriction chains.
void emit_restrictions(const FwContext &ctx) {
    // A false result ends the step here: the telemetry settings keep their values and the
    // restriction chains get no contents.
    if (!write_scheduled_jumps(ctx))
        return;
    // Set again by the rule contents when a rule selects those services.
    for (const char *key : {"dnsmasq_ms_telemetry", "dnsmasq_ubnt_telemetry"})
        if (!nvram_match(key, "0"))
            nvram_seti(key, 0);
    write_restriction_rules(ctx);
}

}  // namespace

// The order of the calls is the order of the rules, and the first rule with a verdict wins, so
// moving a call changes what is allowed. The kill switch and isolation drops lead, the
// restrictions come before the general accepts, and the drop of emit_forward_policy closes the
// chain.
void build_forward_rules(const FwContext &ctx) {
    const char *a = ctx.log_accept.c_str();
    std::vector<std::string> segments = forward_segments(ctx);
    bool restricted = restrictions_active();
    emit_vpn_killswitch(ctx);
    emit_isolation_drops(ctx, segments);
    // With restrictions, established connections are accepted only after
    // lan2wan, so a rule that becomes active also cuts open connections.
    if (!restricted)
        emit_established(ctx);
    emit_invalid_drop(ctx);
    // A packet accepted in the upnp chain never gets to lan2wan, so the access restrictions do not
    // apply to it.
    emit_forward_rule("-j upnp");
    emit_iptv_forward(ctx);
    emit_lan2wan_jumps(segments);
    emit_web_content_filter(ctx);
    if (restricted)
        emit_established(ctx);
    emit_lan_rules(ctx);
    emit_routing_protocols(a);
    emit_second_bridge(a);
    if (nvram_states("pptp_pass"))
        start_vpn_modules();
    emit_vpn_passthrough(ctx);
    emit_multicast(ctx);
    // The lines queued by emit_forward_ip land here, after the restrictions and before the DMZ and
    // the final drop, so that function has to run its DNAT pass before this point.
    flush_deferred_filter_rules();
    emit_lan_inbound(ctx);
    emit_segment_rules(ctx, segments);
    // With the filter on, this ends FORWARD with an unconditional drop; an accept appended to that
    // chain afterwards would never match.
    emit_forward_policy(ctx);
    emit_restrictions(ctx);
    emit_port_triggers(ctx, nvram_safe_get("port_trigger"));
}
