// The INPUT chain: what may reach the router itself.
#include <string>

#include "firewall/builders.h"
#include "firewall/firewall.h"
#include "firewall/fw_values.h"
#include "firewall/rule_file.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/iflist.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/router_mode.h"
#include "platform/utils/strings.h"
#include "platform/utils/wan_types.h"
#include "platform/utils/wanface.h"

namespace {

// A port setting, or null (logged) when it is not one.
const char *port_setting(const char *key) {
    const char *port = nvram_safe_get(key);
    if (fw_is_port(port))
        return port;
    fw_skip(key, port, "not a port");
    return nullptr;
}

// Besides INPUT rules this also writes one FORWARD rule, for the OpenVPN tun interface.
void vpn_server_rules(const FwContext &ctx, const char *wan, const char *lan) {
    const char *a = ctx.log_accept.c_str();
    if (nvram_matchi("pptpd_enable", 1) || nvram_matchi("pptpd_client_enable", 1) || wan_type().id == WanProto::PPTP) {
        emit_input_rule("-i %s -p tcp --dport %d -j %s", wan, 1723, a);
        emit_input_rule("-i %s -p 47 -j %s", wan, a);
        if (nvram_matchi("pptpd_lockdown", 1)) {
            emit_input_rule("-i %s -p udp --sport 67 --dport 68 -j %s", lan, a);
            // This drop precedes the accept for new LAN connections in build_input_rules, so under
            // lockdown that accept is not reached. Established connections were already accepted
            // at the top of the chain.
            emit_input_rule("-i %s -j %s", lan, ctx.log_drop.c_str());
        }
    }
    if (nvram_matchi("proftpd_enable", 1) && nvram_matchi("proftpd_wan", 1)) {
        if (const char *port = port_setting("proftpd_port")) {
            // The logbrute jump must come before the accept for the same port, otherwise the
            // accept would take the packet first.
            if (nvram_matchi("limit_ftp", 1))
                emit_input_rule("-i %s -p tcp --dport %s -j logbrute", wan, port);
            emit_input_rule("-i %s -p tcp --dport %s -j %s", wan, port, a);
        }
    }
    if (nvram_matchi("openvpn_enable", 1)) {
        bool udp = nvram_match("openvpn_proto", "udp") || nvram_match("openvpn_proto", "udp4") ||
                   nvram_match("openvpn_proto", "udp6");
        bool tcp = nvram_match("openvpn_proto", "tcp-server") || nvram_match("openvpn_proto", "tcp4-server") ||
                   nvram_match("openvpn_proto", "tcp6-server");
        // Any other openvpn_proto value opens no port, and neither does an openvpn_port that is
        // not a valid port.
        if (udp || tcp)
            if (const char *port = port_setting("openvpn_port"))
                emit_input_rule("-i %s -p %s --dport %s -j %s", wan, udp ? "udp" : "tcp", port, a);
        if (nvram_match("openvpn_tuntap", "tun")) {
            // The format appends the 2, so both lines name the interface tun2.
            emit_input_rule("-i %s2 -j %s", "tun", a);
            emit_forward_rule("-i %s2 -j %s", "tun", a);
        }
    }
}

// UDP 520 is RIP. It is accepted from the WAN only while the WAN address is active, and on either
// side any setting other than "0" leaves reception on.
void routing_rules(const FwContext &ctx, const char *wan, const char *lan) {
    const char *a = ctx.log_accept.c_str();
    if (wanactive(ctx.wan_addr.c_str()) && nvram_invmatch("dr_wan_rx", "0"))
        emit_input_rule("-p udp -i %s --dport %d -j %s", wan, 520, a);
    if (nvram_invmatch("dr_lan_rx", "0"))
        emit_input_rule("-p udp -i %s --dport %d -j %s", lan, 520, a);
    // These drops come before emit_iface_input_rules, which accepts everything from a routed
    // interface and would otherwise let its RIP packets in.
    for (const std::string &word : foreach_words(nvram_safe_get("no_route_if"), " ", 16)) {
        if (fw_is_ifname(word))
            emit_input_rule("-p udp -i %s --dport %d -j %s", word.c_str(), 520, ctx.log_drop.c_str());
        else
            fw_skip("no_route_if", word, "not an interface name");
    }
    // IP protocol 41 is IPv6 carried inside IPv4, as tunnels over the WAN use it.
    if (nvram_matchi("ipv6_enable", 1))
        emit_input_rule("-i %s -p 41 -j %s", wan, a);
    if (nvram_match("wk_mode", "ospf"))
        emit_input_rule("-i %s -p ospf -j %s", wan, a);
    else if (nvram_match("wk_mode", "bgp"))
        emit_input_rule("-i %s -p tcp --dport 179 -j %s", wan, a);
    else if (nvram_match("wk_mode", "olsr"))
        emit_input_rule("-i %s -p udp --dport 698 -j %s", wan, a);
    for (const char *radio : {"wl0", "wl1"}) {
        std::string enable = std::string(radio) + "_br1_enable", nat = std::string(radio) + "_br1_nat";
        // The accept for all of br1 is written only when the NAT setting is neither 1 nor 2. Both
        // radios refer to the same br1, so either one can bring it in.
        if (nvram_matchi(enable.c_str(), 1) && !nvram_matchi(nat.c_str(), 1) && !nvram_matchi(nat.c_str(), 2))
            emit_input_rule("-i br1 -j %s", a);
    }
}

// Remote management reaches the router only through its redirect, which
// holds the source limit: a WAN host that routes to the LAN address directly
// is not accepted.
void remote_management_rules(const FwContext &ctx, const char *wan) {
    const char *a = ctx.log_accept.c_str();
    // The redirect has already rewritten the destination when a packet reaches INPUT, so the rules
    // match the LAN address and the internal port rather than the WAN ones. Without a valid LAN
    // address no management rule is written at all.
    const char *lan_ip = nvram_safe_get("lan_ipaddr");
    if (!sv_valid_ipaddr(lan_ip))
        return fw_skip("remote management", lan_ip, "LAN address not valid");
    if (ctx.remote_http) {
        std::string port = std::to_string(ctx.web_lanport);
        // web_lanport is a plain int, so its text form is checked like any port setting: 0 or
        // 70000 is refused and logged under the setting it came from.
        if (fw_is_port(port))
            emit_input_rule("-i %s -p tcp -d %s --dport %s -m conntrack --ctstate DNAT -j %s", wan, lan_ip, port.c_str(),
                            a);
        else
            fw_skip(nvram_matchi("remote_mgt_https", 1) ? "https_lanport" : "http_lanport", port, "not a port");
    }
    if (ctx.remote_ssh) {
        if (const char *port = port_setting("sshd_port")) {
            // As with FTP, the logbrute jump has to stand before the accept. The jump matches with
            // or without the redirect, while the accept needs the DNAT state.
            if (nvram_matchi("limit_ssh", 1))
                emit_input_rule("-i %s -p tcp -d %s --dport %s -j logbrute", wan, lan_ip, port);
            emit_input_rule("-i %s -p tcp -d %s --dport %s -m conntrack --ctstate DNAT -j %s", wan, lan_ip, port, a);
        }
    }
    if (ctx.remote_telnet) {
        if (nvram_matchi("limit_telnet", 1))
            emit_input_rule("-i %s -p tcp -d %s --dport 23 -j logbrute", wan, lan_ip);
        emit_input_rule("-i %s -p tcp -d %s --dport 23 -m conntrack --ctstate DNAT -j %s", wan, lan_ip, a);
    }
}

void wan_service_rules(const FwContext &ctx, const char *wan) {
    const char *a = ctx.log_accept.c_str(), *d = ctx.log_drop.c_str();
    // With the filter off, ping, SNMP (if enabled) and ident are accepted even when their own
    // settings say to block them.
    bool filter_off = nvram_match("filter", "off");
    // With the filter on, block_wan at 1 drops ICMP and any other value accepts it. An inactive
    // WAN address gets no ICMP rule here.
    if (wanactive(ctx.wan_addr.c_str()))
        emit_input_rule("-i %s -p icmp -j %s", wan, filter_off ? a : (nvram_matchi("block_wan", 1) ? d : a));
    emit_input_rule("-i %s -p igmp -j %s", wan, doMultiCast() ? a : d);
    if (nvram_matchi("snmpd_enable", 1) && (nvram_matchi("block_snmp", 0) || filter_off))
        emit_input_rule("-i %s -p udp --dport 161 -j %s", wan, a);
    if (nvram_matchi("vncr_enable", 1) && *wan) {
        emit_input_rule("-p tcp -i %s --dport 5900 -j %s", wan, a);
        emit_input_rule("-p tcp -i %s --dport 5500 -j %s", wan, a);
    }
    if (nvram_matchi("block_ident", 0) || filter_off)
        emit_input_rule("-i %s -p tcp --dport %d -j %s", wan, 113, a);
}

}  // namespace

// The order of the calls is the order of matching. Replies are accepted first, so most rules below
// decide about new connections, and the chain ends in a drop whether the filter setting is on or
// off.
void build_input_rules(const FwContext &ctx) {
    const char *wan = ctx.wan_if.c_str(), *lan = ctx.lan_if.c_str();
    const char *a = ctx.log_accept.c_str(), *d = ctx.log_drop.c_str();
    emit_input_rule("-m state --state RELATED,ESTABLISHED -j %s", a);
    if (nvram_matchi("filter_invalid", 1))
        emit_input_rule("-m state --state INVALID -j %s", d);
    if (nvram_matchi("dtag_vlan8", 1) && nvram_matchi("wan_vdsl", 1)) {
        const char *tv = nvram_safe_get("tvnicfrom");
        if (fw_is_ifname(tv))
            emit_input_rule("-i %s -j %s", tv, a);
        else
            fw_skip("IPTV", tv, "not an interface name");
    }
    // This has to come before vpn_server_rules, which accepts the same port 1723.
    if (nvram_matchi("pptpd_enable", 1) && nvram_matchi("limit_pptp", 1))
        emit_input_rule("-i %s -p tcp --dport %d -j logbrute", wan, 1723);
    // DHCP servers answer from port 67 to the client's port 68, so the router can get its own WAN
    // lease.
    if (wan_type().dhcp)
        emit_input_rule("-i %s -p udp --sport 67 --dport 68 -j %s", wan, a);
    vpn_server_rules(ctx, wan, lan);
    routing_rules(ctx, wan, lan);
    remote_management_rules(ctx, wan);
    wan_service_rules(ctx, wan);
    // Loopback uses the plain ACCEPT target rather than the configurable one, so these packets are
    // not affected by the logging settings.
    emit_input_rule("-i lo -m state --state NEW -j ACCEPT");
    emit_input_rule("-i %s -m state --state NEW -j %s", lan, a);
    for (const std::string &word : foreach_words(nvram_safe_get("no_firewall_if"), " ", 16)) {
        if (fw_is_ifname(word))
            emit_input_rule("-i %s -m state --state NEW -j %s", word.c_str(), a);
        else
            fw_skip("no_firewall_if", word, "not an interface name");
    }
    emit_iface_input_rules(ctx, 80);
    emit_bridge_rules(ctx, "INPUT", false);
    // Everything not accepted above is dropped here, so a new accept has to be written before this
    // line.
    emit_input_rule("-j %s", d);
}

// Covers the interfaces besides the WAN and the LAN, whose rules build_input_rules writes itself.
// A routed segment is accepted in full; an isolated one is first narrowed to DHCP and DNS.
void emit_iface_input_rules(const FwContext &ctx, size_t word_size) {
    const char *a = ctx.log_accept.c_str();
    std::string lan = nvram_safe_get("lan_ifname");
    for (const std::string &word : foreach_words(ctx.iflist, " ", word_size)) {
        if (word == safe_get_wan_face() || word == lan)
            continue;
        if (!fw_is_ifname(word)) {
            fw_skip("interface", word, "not an interface name");
            continue;
        }
        const char *ifname = word.c_str();
        if (nvram_nmatch("1", "%s_isolation", ifname)) {
            emit_input_rule("-i %s -p udp --dport 67 -j %s", ifname, a);
            emit_input_rule("-i %s -p udp --dport 53 -j %s", ifname, a);
            emit_input_rule("-i %s -p tcp --dport 53 -j %s", ifname, a);
            // Because this drop stands before the general accept below, an isolated routed segment
            // can start only DHCP and DNS exchanges with the router, and the accept then matters
            // just for packets that are not NEW.
            emit_input_rule("-i %s -m state --state NEW -j %s", ifname, ctx.log_drop.c_str());
        }
        if (is_routed_iface(ifname))
            emit_input_rule("-i %s -j %s", ifname, a);
    }
}
