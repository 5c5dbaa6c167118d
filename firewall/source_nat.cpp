// Source NAT: masquerading of the LAN and of the routed segments towards the
// WAN, one-to-one NAT back, NAT loopback.
#include <string>

#include "firewall/builders.h"
#include "firewall/firewall.h"
#include "firewall/fw_values.h"
#include "firewall/rule_file.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/iflist.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/router_mode.h"
#include "platform/utils/strings.h"

namespace {

constexpr size_t WORD_SIZE = 80;

// A network and netmask that can stand in "-s NET/LEN".
bool valid_net(const char *addr, const char *mask) {
    return sv_valid_ipaddr(addr) && sv_valid_netmask(mask);
}

void snat_network(const FwContext &ctx, const char *net, const char *mask) {
    if (!valid_net(net, mask)) {
        fw_skip("source NAT", std::string(net) + "/" + mask, "network or netmask not valid");
        return;
    }
    emit_postrouting_rule("-s %s/%d -o %s -j SNAT --to-source %s", net, getmask(mask), ctx.wan_if.c_str(),
                          ctx.wan_addr.c_str());
}

void snat_static_routes(const FwContext &ctx) {
    for (const std::string &entry : foreach_words(nvram_safe_get("static_route"), " ", WORD_SIZE)) {
        // Fields 0, 1 and 5 are the network, its netmask and the NAT switch. An entry too short to
        // have field 5, or with anything but "1" there, gets no rule and no log line.
        auto net = getentrybyidx_d(entry, 0, "><:,"), mask = getentrybyidx_d(entry, 1, "><:,"),
             nat = getentrybyidx_d(entry, 5, "><:,");
        if (net && mask && nat && *nat == "1")
            snat_network(ctx, net->c_str(), mask->c_str());
    }
}

// Has no "-s", so everything leaving by this interface gets its address. The address is read from
// the interface itself, not from the settings; an interface that has none yet is skipped until the
// next build.
void snat_dual_access() {
    std::string sta = getSTA();
    std::string ifname = sta.empty() ? nvram_safe_get("wan_ifname") : sta;
    std::string addr = osl_ifaddr(ifname.c_str());
    if (!fw_is_ifname(ifname) || !sv_valid_ipaddr(addr)) {
        fw_skip("dual-access source NAT", ifname, "interface without an address");
        return;
    }
    emit_postrouting_rule("-o %s -j SNAT --to-source %s", ifname.c_str(), addr.c_str());
}

// The routed segments with NAT on: "<if>_nat" defaults to 1.
std::vector<std::string> nat_segments(const FwContext &ctx) {
    std::vector<std::string> out;
    for (const std::string &word : other_interfaces(ctx, ctx.wan_if, WORD_SIZE))
        if (is_routed_iface(word.c_str()) && nvram_default_match(vl_sprintf("%s_nat", word.c_str()).c_str(), "1", "1"))
            out.push_back(word);
    return out;
}

// Hosts of a segment reaching each other through the WAN address.
void emit_loopback(const char *ifname, const char *addr, const char *mask) {
    if (!valid_net(addr, mask) || !fw_is_ifname(ifname)) {
        fw_skip("NAT loopback", ifname, "interface, address or netmask not valid");
        return;
    }
    int len = getmask(mask);
    // Has to stand before the MASQUERADE rule: the first match wins, and broadcasts within the
    // segment would otherwise leave with the router's address as their source.
    emit_postrouting_rule("-o %s -m pkttype --pkt-type broadcast -j RETURN", ifname);
    // Source and destination lie in the same network. Without the rewritten source, the addressed
    // host would answer its neighbour directly, past the router, and the reply would not fit the
    // connection the neighbour opened.
    emit_postrouting_rule("-o %s -s %s/%d -d %s/%d -j MASQUERADE", ifname, addr, len, addr, len);
}

void set_loop_switch(const std::string &ifname, const char *on) {
    std::string path = vl_cut(vl_sprintf("ipv4/conf/%s/loop", ifname.c_str()), 64);
    writeprocsysnet(path.c_str(), on);
}

// Adds the rules from the WAN side inwards: IPTV, LAN and static routes, dual access, segments,
// then loopback. A part whose settings are unusable is skipped without stopping the later ones.
void gateway_source_nat(const FwContext &ctx) {
    const std::string &w = ctx.wan_if;
    if (nvram_matchi("dtag_vlan8", 1) && nvram_matchi("wan_vdsl", 1)) {
        const char *from = nvram_safe_get("tvnicfrom"), *addr = nvram_safe_get("tvnicaddr");
        if (fw_is_ifname(from) && sv_valid_ipaddr(addr))
            emit_postrouting_rule("-o %s -j SNAT --to-source %s", from, addr);
        else
            fw_skip("IPTV source NAT", from, "interface or address not valid");
    }
    // SNAT writes a fixed source address, so the WAN must have one. br0_nat at 0 leaves out the
    // static routes along with the LAN; the other segments follow their own "<if>_nat" setting.
    if (!w.empty() && wanactive(ctx.wan_addr.c_str()) && nvram_invmatch("br0_nat", "0")) {
        emit_forward_ip(ctx, true);
        snat_network(ctx, nvram_safe_get("lan_ipaddr"), nvram_safe_get("lan_netmask"));
        snat_static_routes(ctx);
    }
    if (dual_access_wan())
        snat_dual_access();
    std::vector<std::string> segments = nat_segments(ctx);
    for (const std::string &seg : segments)
        snat_network(ctx, nvram_nget("%s_ipaddr", seg.c_str()), nvram_nget("%s_netmask", seg.c_str()));
    bool filter_off = nvram_match("filter", "off");
    // Switching the filter off turns loopback on everywhere, whatever block_loopback or a
    // segment's own setting says.
    bool loopback = nvram_matchi("block_loopback", 0) || filter_off;
    if (loopback)
        fw_insmod(ctx, "xt_pkttype");
    for (const std::string &seg : segments) {
        // A segment without its own "_bloop" value inherits block_loopback. With block_loopback at
        // 1 and one segment's value at 0, only that segment gets loopback rules.
        const char *bloop = nvram_default_get(vl_sprintf("%s_bloop", seg.c_str()).c_str(),
                                              nvram_safe_get("block_loopback"));
        bool on = std::string(bloop) == "0" || filter_off;
        if (on)
            emit_loopback(seg.c_str(), nvram_nget("%s_ipaddr", seg.c_str()), nvram_nget("%s_netmask", seg.c_str()));
        // Written in both cases, so that a 1 left from an earlier build is cleared once loopback
        // is blocked.
        set_loop_switch(seg, on ? "1" : "0");
    }
    if (loopback)
        emit_loopback(ctx.lan_if.c_str(), nvram_safe_get("lan_ipaddr"), nvram_safe_get("lan_netmask"));
    writeprocsysnet("ipv4/conf/br0/loop", loopback ? "1" : "0");
    // The NOTRACK rule of a WAN without address goes once the new rules are
    // loaded (start_firewall), which keeps outside programs out of the build.
    ctx.notrack_to_remove = true;
}

}  // namespace

// Without gateway mode the LAN is routed untranslated, and the only SNAT rule left is the one for
// wl_br1_enable. In gateway mode gateway_source_nat instead asks for the NOTRACK rule to be
// removed, since NAT relies on connection tracking.
void build_source_nat(const FwContext &ctx) {
    if (!has_gateway()) {
        set_notrack_rule();
        if (!ctx.wan_if.empty() && wanactive(ctx.wan_addr.c_str()) && nvram_matchi("wl_br1_enable", 1))
            emit_postrouting_rule("-o %s -j SNAT --to-source %s", ctx.wan_if.c_str(), ctx.wan_addr.c_str());
        return;
    }
    gateway_source_nat(ctx);
}
