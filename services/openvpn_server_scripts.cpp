// The scripts the server's daemon runs: route-up adds the firewall, NAT and
// bridge rules of the tunnel (and leaves them in /tmp/openvpnsrv_fw.sh for
// the firewall builds), route-down takes them away; quickAuth.sh checks a
// user name and password against openvpn-auth.
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"
#include "services/openvpn_common.h"
#include "services/openvpn_server.h"

namespace {

constexpr const char *RULES_DRAFT = "/tmp/openvpn/fw.new";
constexpr const char *AUTH_FILE = "/tmp/openvpn/openvpn-auth";
constexpr const char *AUTH_SCRIPT = "/tmp/openvpn/quickAuth.sh";

// What the settings ask of the tunnel's rules, checked once.
struct ServerRules {
    bool tun = false, tap = false;
    bool block_multicast = false;  // tap: no multicast into the tunnel
    bool block_dhcp = false;       // tap without DHCP proxy: no DHCP across the tunnel
    bool block_new = false;        // no new connections from the clients
    bool anti_spoof = false;       // the tunnel's addresses only from the tunnel
    bool nat_wan = false, nat_lan = false;
    bool wshaper = false;
    std::string net, net6, wanface;  // checked; empty when not usable
};

ServerRules server_rules() {
    ServerRules r;
    r.tun = nvram_match("openvpn_tuntap", "tun");
    r.tap = nvram_match("openvpn_tuntap", "tap");
    const bool proxy = nvram_matchi("openvpn_proxy", 1);
    r.block_multicast = nvram_matchi("openvpn_blockmulticast", 1) && r.tap;
    r.block_dhcp = nvram_matchi("openvpn_dhcpbl", 1) && r.tap && !proxy;
    r.block_new = nvram_matchi("openvpn_fw", 1);
    r.anti_spoof = nvram_match("openvpn_mit", "1");
    r.nat_wan = nvram_matchi("openvpn_allowcnwan", 1);
    r.nat_lan = nvram_matchi("openvpn_allowcnlan", 1);
    r.wshaper = nvram_matchi("wshaper_enable", 1);
    if (r.nat_wan || r.nat_lan) {
        std::optional<std::string> net = ovpn_value("openvpn_net", OvpnKind::Ipv4);
        std::optional<std::string> mask = ovpn_value("openvpn_tunmask", OvpnKind::Netmask);
        if (net && mask)
            r.net = *net + "/" + *mask;
        else
            vl_loginfo(OPENVPN_FACILITY, "openvpn_net/openvpn_tunmask is no network, no NAT rules");
        if (*nvram_safe_get("openvpn_v6netmask") && nvram_matchi("ipv6_enable", 1))
            r.net6 = ovpn_value("openvpn_v6netmask", OvpnKind::Ipv6Net).value_or("");
    }
    if (r.nat_wan) r.wanface = ovpn_wanface();
    return r;
}

const ScriptCommand MULTICAST_MODULES[] = {
    {{"insmod", "ebtables"}}, {{"insmod", "ebtable_filter"}}, {{"insmod", "ebtable_nat"}}, {{"insmod", "ebt_pkttype"}},
};
const ScriptCommand DHCP_MODULES[] = {
    {{"insmod", "ebtables"}}, {{"insmod", "ebt_ip"}}, {{"insmod", "ebtable_filter"}}, {{"insmod", "ebtable_nat"}},
};

ScriptCommand multicast_drop(const char *op) {
    return {{"ebtables", "-t", "nat", op, "POSTROUTING", "-o", DEV, "--pkttype-type", "multicast", "-j", "DROP"}};
}
ScriptCommand dhcp_drop(const char *op, const char *chain, const char *dir) {
    return {{"ebtables", "-t", "nat", op, chain, dir, DEV, "-p", "ipv4", "--ip-proto", "udp", "--ip-sport", "67:68",
             "--ip-dport", "67:68", "-j", "DROP"}};
}
ScriptCommand new_drop(const char *op, const char *chain) {
    return {{"iptables", op, chain, "-i", DEV, "-m", "state", "--state", "NEW", "-j", "DROP"}};
}
ScriptCommand spoof_drop(const char *op) {
    return {{"iptables", "-t", "raw", op, "PREROUTING", "!", "-i", DEV, "-d", VPN_LOCAL, "-j", "DROP"}};
}

// The NAT lines of the clients' networks (IPv4, then IPv6) towards the WAN
// and the LAN bridges: op "-D" (with a tail for quiet deletes) or "-A".
std::vector<ScriptCommand> nat_rules(const ServerRules &r, const char *op, const char *tail) {
    std::vector<ScriptCommand> out;
    const std::pair<const char *, const std::string *> families[] = {{"iptables", &r.net}, {"ip6tables", &r.net6}};
    if (r.nat_wan && !r.wanface.empty())
        for (const auto &[tool, net] : families)
            if (!net->empty())
                out.push_back({{tool, "-t", "nat", op, "POSTROUTING", "-s", *net, "-o", r.wanface, "-j", "MASQUERADE"}, tail});
    if (r.nat_lan)
        for (const auto &[tool, net] : families)
            if (!net->empty())
                out.push_back({{tool, "-t", "nat", op, "POSTROUTING", "-o", "br+", "-s", *net, "-j", "MASQUERADE"}, tail});
    return out;
}

constexpr const char *QUIET = " >/dev/null 2>&1";

}  // namespace

OvpnScript openvpn_server_route_up() {
    const ServerRules r = server_rules();
    OvpnScript s = ovpn_script("Run by the OpenVPN server once its tunnel is up: the tunnel's rules");
    if (r.tap) {
        s.run({{"brctl", "addif", "br0", "tap2"}});
        s.run({{"ifconfig", "tap2", "0.0.0.0", "up"}});
    }
    if (r.wshaper) s.line("startservice set_routes -f").line("restart firewall").line("sleep 5");
    if (r.tun) s.line("nvram set \"dnsmasq_addifvpn=$dev\"").line("service dnsmasq restart");

    s.line("{").print_text("#!/bin/sh");
    if (r.block_multicast) {
        for (const ScriptCommand &m : MULTICAST_MODULES) s.print(m);
        s.print(multicast_drop("-D")).print(multicast_drop("-I"));
    }
    if (r.block_dhcp) {
        for (const ScriptCommand &m : DHCP_MODULES) s.print(m);
        s.print(dhcp_drop("-D", "PREROUTING", "-i")).print(dhcp_drop("-D", "POSTROUTING", "-o"));
        s.print(dhcp_drop("-I", "PREROUTING", "-i")).print(dhcp_drop("-I", "POSTROUTING", "-o"));
    }
    if (r.block_new) s.print(new_drop("-I", "INPUT")).print(new_drop("-I", "FORWARD"));
    if (r.anti_spoof) {
        s.line("if [ -n \"$vpn_local\" ]; then");
        s.print(spoof_drop("-D")).print(spoof_drop("-I"));
        s.line("fi");
    }
    if (r.tun) {
        const std::vector<ScriptCommand> deletes = nat_rules(r, "-D", QUIET), adds = nat_rules(r, "-A", "");
        for (size_t i = 0; i < deletes.size(); ++i) s.print(deletes[i]).print(adds[i]);
    }
    s.line(std::string("} >") + RULES_DRAFT);
    publish_rule_script(s, RULES_DRAFT, OVPN_SERVER_RULES);
    s.line("exit 0");
    return s;
}

OvpnScript openvpn_server_route_down() {
    const ServerRules r = server_rules();
    OvpnScript s = ovpn_script("Run by the OpenVPN server before its tunnel goes down: its rules go");
    if (r.block_multicast) s.run(multicast_drop("-D"));
    if (r.block_dhcp) s.run(dhcp_drop("-D", "PREROUTING", "-i")).run(dhcp_drop("-D", "POSTROUTING", "-o"));
    if (r.block_new) s.run(new_drop("-D", "INPUT")).run(new_drop("-D", "FORWARD"));
    if (r.anti_spoof) {
        s.line("if [ -n \"$vpn_local\" ]; then");
        s.run(spoof_drop("-D"));
        s.line("fi");
    }
    for (const ScriptCommand &c : nat_rules(r, "-D", "")) s.run(c);
    if (r.tun) s.line("nvram unset dnsmasq_addifvpn").line("service dnsmasq restart");
    if (r.tap) s.run({{"brctl", "delif", "br0", DEV}}).run({{"ifconfig", DEV, "down"}});
    s.line("exit 0");
    return s;
}

bool openvpn_server_userpass() {
    return nvram_matchi("openvpn_enuserpass", 1) && nvram_invmatch("openvpn_userpassnum", "0");
}

// One "user password" line per pair "user=password" of openvpn_userpass;
// the pairs are blank-separated, so neither part holds a blank, and a pair
// with a line break or without a user name would add or spoil a line: left out.
void write_openvpn_server_auth() {
    std::string pairs;
    int left = nvram_geti("openvpn_userpassnum");
    for (const std::string &pair : foreach_words(nvram_safe_get("openvpn_userpass"), " ")) {
        if (left-- <= 0) break;
        const size_t eq = pair.find('=');
        if (eq == std::string::npos || eq == 0 || has_line_break(pair) || pair.find('\t') != std::string::npos) {
            vl_loginfo(OPENVPN_FACILITY, "openvpn_userpass: an entry that is no user=password pair is left out");
            continue;
        }
        pairs += pair.substr(0, eq) + " " + pair.substr(eq + 1) + "\n";
    }
    if (write_file_atomic(AUTH_FILE, pairs, 0600) != 0)
        vl_loginfo(OPENVPN_FACILITY, "ERROR: Could not open %s to store usernames and passwords", AUTH_FILE);

    // OpenVPN hands the client's user name and password over in the
    // environment; awk compares them as data (ENVIRON), never as a pattern or code.
    const std::string check = std::string("#!/bin/sh\n"
                                          "# Run by the OpenVPN server for a client's user name and password:\n"
                                          "# 0 when the stored password of that user is exactly the one given.\n"
                                          "exec awk 'BEGIN { found = 1 }\n"
                                          "{\n"
                                          "\tblank = index($0, \" \")\n"
                                          "\tif (blank > 1 && substr($0, 1, blank - 1) == ENVIRON[\"username\"] &&\n"
                                          "\t    substr($0, blank + 1) == ENVIRON[\"password\"]) found = 0\n"
                                          "}\n"
                                          "END { exit found }' ") +
                              AUTH_FILE + "\n";
    if (write_file_atomic(AUTH_SCRIPT, check, 0700) != 0)
        vl_loginfo(OPENVPN_FACILITY, "ERROR: Could not open username/password authentication script %s ", AUTH_SCRIPT);
}
