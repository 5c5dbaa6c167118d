// The scripts the client's daemon runs. route-up adds the tunnel's firewall
// rules (left in /tmp/openvpncl_fw.sh for the firewall builds), takes the
// DNS servers the VPN server pushed (IPv4 addresses only) into the resolver
// list, redirects the DNS of the listed hosts for split DNS, and routes the
// listed hosts through (or around) the tunnel in table 10. route-down undoes
// it; the policy rules stay while the client is enabled, so the kill switch
// holds while the tunnel is down.
#include <string>
#include <vector>

#include "platform/utils/shell_words.h"
#include "services/openvpn_client.h"

namespace {

constexpr const char *RULES_DRAFT = "/tmp/openvpncl/fw.new";
constexpr const char *UNDO_DRAFT = "/tmp/openvpncl/del.new";
constexpr const char *QUIET = " 2> /dev/null";

// The pushed servers: the "dhcp-option DNS ADDRESS" options OpenVPN hands
// over as foreign_option_1, _2, ...; what is no IPv4 address is left out.
constexpr const char *PUSHED_DNS = R"(pushed_dns() {
	list=
	n=1
	while option=$(printenv "foreign_option_$n"); do
		set -f
		set -- $option
		set +f
		if [ "$1" = dhcp-option ] && [ "$2" = DNS ]; then
			if [ $# -eq 3 ] && is_ipv4 "$3"; then
				list="${list:+$list }$3"
			else
				logger -t openvpn "a DNS server the VPN server pushed is no IPv4 address, left out"
			fi
		fi
		n=$((n + 1))
	done
	echo "$list"
}
)";

ScriptCommand masquerade(const char *op, const char *tail = "") {
    return {{"iptables", op, "POSTROUTING", "-t", "nat", "-o", DEV, "-j", "MASQUERADE"}, tail};
}
ScriptCommand spoof_drop(const char *op, const char *tail = "") {
    return {{"iptables", "-t", "raw", op, "PREROUTING", "!", "-i", DEV, "-d", VPN_LOCAL, "-j", "DROP"}, tail};
}
ScriptCommand accept_new(const char *op, const char *chain, const char *tail = "") {
    return {{"iptables", op, chain, "-i", DEV, "-m", "state", "--state", "NEW", "-j", "ACCEPT"}, tail};
}
ScriptCommand multicast_drop(const char *op) {
    return {{"ebtables", "-t", "nat", op, "POSTROUTING", "-o", DEV, "--pkttype-type", "multicast", "-j", "DROP"}};
}
ScriptCommand pbr_jump(const ClientPlan &p, const char *op) {
    std::vector<std::string> w = {"iptables", op, "FORWARD"};
    if (!p.if_match.empty()) w.insert(w.end(), {"-i", p.if_match});
    w.insert(w.end(), {"-o", p.wanface, "-j", "vpn-pbr"});
    return {w};
}

// The match of a listed host: its source address or input interface.
std::vector<std::string> host_match(const PolicyRule &r) {
    if (!r.source.empty()) return {"-s", r.source};
    if (!r.iif.empty()) return {"-i", r.iif};
    return {};
}

void tunnel_rules(OvpnScript &s, const ClientPlan &p) {
    s.line("{").print_text("#!/bin/sh");
    if (p.nat) s.print(masquerade("-D", QUIET)).print(masquerade("-I"));
    if (p.anti_spoof) {
        s.line("if [ -n \"$vpn_local\" ]; then");
        s.print(spoof_drop("-D", QUIET)).print(spoof_drop("-I"));
        s.line("fi");
    }
    if (p.block_multicast) {
        for (const char *m : {"ebtables", "ebtable_filter", "ebtable_nat", "ebt_pkttype"}) s.print({{"insmod", m}});
        s.print(multicast_drop("-D")).print(multicast_drop("-I"));
    }
    if (p.accept_new) {
        s.print(accept_new("-D", "INPUT", QUIET)).print(accept_new("-D", "FORWARD", QUIET));
        s.print(accept_new("-I", "INPUT")).print(accept_new("-I", "FORWARD"));
    }
    s.line(std::string("} >") + RULES_DRAFT);
}

// The DNAT of a listed host's DNS queries to $dns_target, and its undo.
ScriptCommand dns_redirect(const PolicyRule &r, const char *op, const char *proto, const char *tail = "") {
    std::vector<std::string> w = {"iptables", "-t", "nat", op, "PREROUTING", "-p", proto};
    const std::vector<std::string> m = host_match(r);
    w.insert(w.end(), m.begin(), m.end());
    w.insert(w.end(), {"--dport", "53", "-j", "DNAT", "--to-destination", DNS_TARGET});
    return {w, tail};
}

// The DNS redirects of every listed host: each delete (errors discarded)
// with its insert for the rule script, or the deletes alone for the undo file.
void print_dns_redirects(OvpnScript &s, const ClientPlan &p, bool inserts) {
    for (const PolicyRule &r : p.rules) {
        if (host_match(r).empty()) continue;
        for (const char *proto : {"udp", "tcp"}) {
            if (inserts)
                s.print(dns_redirect(r, "-D", proto, QUIET)).print(dns_redirect(r, "-I", proto));
            else
                s.print(dns_redirect(r, "-D", proto));
        }
    }
}

void split_dns(OvpnScript &s, const ClientPlan &p) {
    s.line(p.spbr == "2" ? "dns_target=" + sh_quote(p.wan_dns) : "dns_target=${vpn_dns%% *}");
    s.line("if [ -n \"$dns_target\" ]; then");
    s.line("\tlogger -p user.info -t openvpn \"OpenVPN split DNS invoked\"");
    s.line("\t{");
    print_dns_redirects(s, p, true);
    s.line(std::string("\t} >>") + RULES_DRAFT);
    s.line("\t{");
    print_dns_redirects(s, p, false);
    s.line(std::string("\t} >") + UNDO_DRAFT);
    s.line(std::string("\tpublish ") + UNDO_DRAFT + " " + OVPN_SPLIT_DNS_UNDO + " 0700");
    s.line("fi");
}

void pushed_dns(OvpnScript &s, const ClientPlan &p) {
    s.text += PUSHED_DNS;
    s.line("vpn_dns=$(pushed_dns)");
    s.line("if [ -n \"$vpn_dns\" ]; then");
    // Saved once per tunnel: a second run would save the VPN's own list.
    s.line("\tif ! own /tmp/resolv.dnsmasq_isp && cp /tmp/resolv.dnsmasq /tmp/openvpncl/resolv_isp.new 2>/dev/null; then");
    s.line("\t\tpublish /tmp/openvpncl/resolv_isp.new /tmp/resolv.dnsmasq_isp 0644");
    s.line("\tfi");
    if (!(p.spbr == "1" && p.split_dns)) {
        s.line("\tfor server in $vpn_dns; do echo \"nameserver $server\"; done >/tmp/openvpncl/resolv.new");
        s.line("\tpublish /tmp/openvpncl/resolv.new /tmp/resolv.dnsmasq 0644");
        s.line("\tnvram set \"openvpn_get_dns=$vpn_dns\"");
    }
    // Servers of the user's own dhcp-option lines are reached as the user routes them.
    s.line("\tfor server in $vpn_dns; do");
    s.line("\t\tcase \" " + p.own_dns + " \" in *\" $server \"*) continue ;; esac");
    s.line("\t\t[ -z \"$vpn_gateway\" ] || ip route add \"$server\" via \"$vpn_gateway\" dev \"$dev\" >/dev/null 2>&1");
    s.line("\tdone");
    s.line("else");
    s.line("\tlogger -p user.warning -t openvpn \"OpenVPN No VPN DNS servers available\"");
    s.line("fi");
    if (p.split_dns) split_dns(s, p);
}

// The listed hosts' escape around the tunnel when the kill switch blocks the WAN.
void bypass_chain(OvpnScript &s, const ClientPlan &p) {
    if (p.wanface.empty()) return;
    s.line("logger -p user.info -t openvpn \"OpenVPN firewall PBR via WAN escape\"");
    s.line("{").print({{"iptables", "-N", "vpn-pbr"}});
    for (const PolicyRule &r : p.rules) {
        if (!host_match(r).empty()) {
            std::vector<std::string> w = {"iptables", "-A", "vpn-pbr"};
            const std::vector<std::string> m = host_match(r);
            w.insert(w.end(), m.begin(), m.end());
            w.insert(w.end(), {"-j", "ACCEPT"});
            s.print({w});
        } else if (!r.port_option.empty()) {
            for (const char *proto : {"tcp", "udp"})
                s.print({{"iptables", "-A", "vpn-pbr", "-p", proto, r.port_option, r.ports, "-j", "ACCEPT"}});
        }
    }
    s.print(pbr_jump(p, "-D")).print(pbr_jump(p, "-I"));
    s.line(std::string("} >>") + RULES_DRAFT);
}

// The main table's routes, copied into table 10 one by one.
constexpr const char *COPY_MAIN_ROUTES =
    "ip route show | grep -Ev '^default |^0.0.0.0/1 |^128.0.0.0/1 ' | while read route; do ip route add $route table "
    "10 >/dev/null 2>&1; done";

void policy_routes(OvpnScript &s, const ClientPlan &p) {
    s.line("for i in $(ip rule | grep 'from all lookup 10' | cut -d: -f1); do ip rule del prior $i; done");
    if (p.tun) {
        s.line("ip route flush table 10");
        if (p.spbr == "1") {
            s.line("if [ -n \"$vpn_gateway\" ]; then");
            s.run({{"ip", "route", "add", "0.0.0.0/1", "via", VPN_GATEWAY, "table", "10"}});
            s.run({{"ip", "route", "add", "128.0.0.0/1", "via", VPN_GATEWAY, "table", "10"}});
            s.line("fi");
            if (p.killswitch) s.line("ip route add prohibit default table 10 >/dev/null 2>&1");
        } else if (p.spbr == "2" && !p.wan_gateway.empty()) {
            s.run({{"ip", "route", "add", "default", "via", p.wan_gateway, "table", "10"}, " >/dev/null 2>&1"});
        }
        s.line(COPY_MAIN_ROUTES);
    }
    s.line("ip route flush cache");
    // The tunnel's addresses, as the watchdog reads them.
    s.line("remote=");
    s.line("! is_ipv4 \"$ifconfig_remote\" || remote=$ifconfig_remote");
    s.line("printf '%s\\n' \"$remote\" \"$vpn_gateway\" \"${vpn_local%/*}\" >/tmp/openvpncl/gateway.new");
    s.line("publish /tmp/openvpncl/gateway.new /tmp/gateway.txt 0644");
}

}  // namespace

OvpnScript openvpn_client_route_up(const ClientPlan &p) {
    OvpnScript s = ovpn_script("Run by the OpenVPN client once its tunnel is up: rules, DNS and policy routes");
    if (p.bridge) {
        s.run({{"brctl", "addif", "br0", p.dev}}).run({{"ifconfig", p.dev, "0.0.0.0", "up"}});
        if (!p.tap_ip.empty()) s.run({{"ifconfig", p.dev, p.tap_ip, "netmask", p.tap_mask, "up"}});
    }
    if (p.wshaper) s.line("startservice set_routes -f").line("restart firewall").line("sleep 5");
    tunnel_rules(s, p);
    if (p.tun) pushed_dns(s, p);
    if (p.tun && p.killswitch && p.spbr == "2") bypass_chain(s, p);
    publish_rule_script(s, RULES_DRAFT, OVPN_CLIENT_RULES);
    if (p.policy) policy_routes(s, p);
    s.line("exit 0");
    return s;
}

OvpnScript openvpn_client_route_down(const ClientPlan &p) {
    OvpnScript s = ovpn_script("Run by the OpenVPN client before its tunnel goes down: its rules and DNS go");
    if (p.bridge)
        s.run({{"brctl", "delif", "br0", p.dev}}).run({{"ifconfig", p.dev, "down"}});
    else if (!p.tun && !p.tap_ip.empty())
        s.run({{"ifconfig", DEV, "down"}});
    if (p.nat) s.run(masquerade("-D"));
    if (p.accept_new) s.run(accept_new("-D", "INPUT")).run(accept_new("-D", "FORWARD"));
    if (p.policy) {
        // Only a client switched off takes its hosts' rules away: until then
        // they lead into the tunnel's table, which blocks while it is down.
        s.line("if [ \"$(nvram get openvpncl_enable)\" = 0 ]; then");
        s.line("\ti=0");
        s.line("\twhile [ $i -lt 1000 ] && ip rule delete from 0/0 to 0/0 table 10 2>/dev/null; do i=$((i + 1)); done");
        s.line("\tip route flush table 10");
        s.line("\tip route flush cache");
        s.line("fi");
    }
    if (p.tun) {
        s.line("if own /tmp/resolv.dnsmasq_isp && cp /tmp/resolv.dnsmasq_isp /tmp/openvpncl/resolv.new; then");
        s.line("\tpublish /tmp/openvpncl/resolv.new /tmp/resolv.dnsmasq 0644 && rm -f /tmp/resolv.dnsmasq_isp");
        s.line("fi");
        s.line("nvram unset openvpn_get_dns");
    }
    if (p.anti_spoof) s.line("if [ -n \"$vpn_local\" ]; then").run(spoof_drop("-D")).line("fi");
    if (p.split_dns) {
        // Run only as root left it: anyone may make a file of that name in /tmp.
        s.line(std::string("! own ") + OVPN_SPLIT_DNS_UNDO + " || sh " + OVPN_SPLIT_DNS_UNDO);
        s.line(std::string("rm -f ") + OVPN_SPLIT_DNS_UNDO);
    }
    if (p.killswitch && p.spbr == "2" && !p.wanface.empty())
        s.run(pbr_jump(p, "-D")).line("iptables -F vpn-pbr").line("iptables -X vpn-pbr");
    if (p.block_multicast) s.run(multicast_drop("-D"));
    s.line("ip route flush cache");
    s.line("exit 0");
    return s;
}
