// The client's plan (its settings, read and checked once) and its
// openvpn.conf. Values are checked for their kind and written as one
// parameter each; `openvpncl_config` is the user's own text, as given.
#include <optional>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"
#include "platform/utils/wan_types.h"
#include "services/openvpn_client.h"
#include "services/openvpn_common.h"

namespace {


// An absent value becomes "", so the plan's users need just one test, empty(), to leave a setting
// out.
std::string checked(const char *key, OvpnKind kind) { return ovpn_value(key, kind).value_or(""); }

// The first address of a blank-separated server list.
std::string first_server(const char *key) {
    // Only the first word counts: when it is no IPv4 address the result is "", even if a sound
    // server follows it.
    std::vector<std::string> servers = foreach_words(nvram_safe_get(key), " ");
    return !servers.empty() && sv_valid_ipaddr(servers[0]) ? servers[0] : "";
}

// The servers the user's own "dhcp-option DNS" lines name.
std::string own_dns_servers() {
    std::string out;
    for (const std::string &line : foreach_words(nvram_safe_get("openvpncl_config"), "\n")) {
        std::vector<std::string> w = foreach_words(line, " \t\r");
        if (w.size() == 3 && w[0] == "dhcp-option" && w[1] == "DNS" && sv_valid_ipaddr(w[2])) strspcattach(out, w[2]);
    }
    return out;
}

// One form of key material wins: the static key, then the PKCS#12 bundle, then the separate files.
// A chosen form whose setting is empty falls through to the next. The paths must match the names
// in KEY_FILES, which the start writes first.
void key_lines(ConfFile &conf) {
    if (nvram_matchi("openvpncl_tls_btn", 2) && ovpn_is_set("openvpncl_static")) {
        conf.add("secret /tmp/openvpncl/static.key");
    } else if (nvram_matchi("openvpncl_pkcs", 1) && ovpn_is_set("openvpncl_pkcs12")) {
        conf.add("pkcs12 /tmp/openvpncl/cert.p12");
    } else {
        if (ovpn_is_set("openvpncl_ca")) conf.add("ca /tmp/openvpncl/ca.crt");
        if (ovpn_is_set("openvpncl_client")) conf.add("cert /tmp/openvpncl/client.crt");
        if (ovpn_is_set("openvpncl_key")) conf.add("key /tmp/openvpncl/client.key");
    }
}

// The suffix n picks the pair of settings: "" reads openvpncl_remoteip, "2" reads
// openvpncl_remoteip2. Without both a sound host and a sound port no line is written.
void remote_line(ConfFile &conf, const std::string &n) {
    std::optional<std::string> host = ovpn_value(("openvpncl_remoteip" + n).c_str(), OvpnKind::Host);
    std::optional<std::string> port = ovpn_value(("openvpncl_remoteport" + n).c_str(), OvpnKind::Port);
    if (host && port) conf.add("remote " + *host + " " + *port);
}

void remote_lines(ConfFile &conf) {
    remote_line(conf, "");
    if (!nvram_matchi("openvpncl_multirem", 1)) return;
    // With several remotes, a server that does not answer is given up after 20 seconds and the
    // next one gets its turn.
    conf.add("server-poll-timeout 20");
    if (nvram_matchi("openvpncl_randomsrv", 1)) conf.add("remote-random");
    for (const char *n : {"2", "3", "4", "5"}) remote_line(conf, n);
}

void scramble_line(ConfFile &conf) {
    std::optional<std::string> mode = ovpn_value("openvpncl_scramble", OvpnKind::Word);
    if (!mode) return;
    // Scrambling happens in the daemon itself; with data channel offload the kernel would carry
    // the packets past it.
    conf.add("disable-dco");
    if (*mode == "obfuscate")
        conf.add("scramble obfuscate " +
                 openvpn_quoted(first_line_of(nvram_safe_get("openvpncl_scrmblpw"), OPENVPN_FACILITY, "openvpncl_scrmblpw")));
    else
        conf.add("scramble " + *mode);
}

}  // namespace

ClientPlan openvpn_client_plan() {
    ClientPlan p;
    const std::string tuntap = nvram_safe_get("openvpncl_tuntap");
    if (tuntap != "tun" && tuntap != "tap")
        vl_loginfo(OPENVPN_FACILITY, "openvpncl_tuntap is neither tun nor tap: tun");
    // Tested against "tap" alone, so an unknown value ends up as tun, as logged above.
    p.tun = tuntap != "tap";
    p.dev = p.tun ? "tun1" : "tap1";
    p.nat = nvram_matchi("openvpncl_nat", 1);
    // NAT wins over bridging: with both settings at 1 the tap stays out of br0. p.nat must
    // therefore be set first.
    p.bridge = !p.tun && nvram_matchi("openvpncl_bridge", 1) && !p.nat;
    if (!p.tun && ovpn_is_set("openvpncl_ip")) {
        p.tap_ip = checked("openvpncl_ip", OvpnKind::Ipv4);
        p.tap_mask = checked("openvpncl_mask", OvpnKind::Netmask);
        // route-up tests tap_ip alone before writing address and netmask into one command, so an
        // address without a sound mask is dropped.
        if (p.tap_mask.empty()) p.tap_ip.clear();
    }
    p.anti_spoof = nvram_match("openvpncl_mit", "1");
    p.block_multicast = nvram_matchi("openvpncl_blockmulticast", 1) && !p.tun && nvram_matchi("openvpncl_bridge", 1);
    // The setting counts the other way round: 0 lets new connections in from the tunnel.
    p.accept_new = nvram_matchi("openvpncl_fw", 0) && p.tun;
    p.wshaper = nvram_matchi("wshaper_enable", 1);
    p.spbr = nvram_safe_get("openvpncl_spbr");
    p.policy = ovpn_is_set("openvpncl_route") && p.spbr != "0";
    if (p.policy) p.rules = parse_policy_list(nvram_safe_get("openvpncl_route"));
    p.killswitch = nvram_matchi("openvpncl_killswitch", 1);
    p.split_dns = nvram_matchi("openvpncl_splitdns", 1) && p.spbr != "0";
    p.wan_gateway = sv_valid_ipaddr(nvram_safe_get("wan_gateway")) ? nvram_safe_get("wan_gateway") : "";
    p.wanface = ovpn_wanface();
    if (wan_type().disabled) p.if_match = "br0";
    // The fallback depends on wan_dns being set, not on its being sound: a bad first entry there
    // gives "" and wan_get_dns is not tried.
    p.wan_dns = first_server(ovpn_is_set("wan_dns") ? "wan_dns" : "wan_get_dns");
    p.own_dns = own_dns_servers();
    return p;
}

std::string openvpn_client_conf(const ClientPlan &plan) {
    ConfFile conf{OPENVPN_FACILITY, openvpn_line};
    key_lines(conf);
    for (const char *fixed : {"management 127.0.0.1 16", "management-log-cache 100", "verb 3", "mute 3", "syslog",
                              "writepid /var/run/openvpncl.pid", "resolv-retry infinite", "script-security 2"})
        conf.add(fixed);
    if (!nvram_matchi("openvpncl_nobind", 0)) conf.add("nobind");
    // "client" implies TLS and pulling options from the server, neither of which works with a
    // static key, the mode that 2 selects in key_lines().
    if (!nvram_matchi("openvpncl_tls_btn", 2)) conf.add("client");
    conf.add("dev " + plan.dev);
    const std::optional<std::string> proto = ovpn_value("openvpncl_proto", OvpnKind::Proto);
    if (proto) conf.line("proto", *proto, "openvpncl_proto");
    if (std::optional<std::string> c = ovpn_value("openvpncl_cipher", OvpnKind::Name)) conf.line("cipher", *c, "openvpncl_cipher");
    if (std::optional<std::string> a = ovpn_value("openvpncl_auth", OvpnKind::Name)) conf.line("auth", *a, "openvpncl_auth");
    write_data_ciphers(conf, "openvpncl");
    if (nvram_matchi("openvpncl_upauth", 1)) conf.add("auth-user-pass /tmp/openvpncl/credentials");
    remote_lines(conf);
    if (nvram_invmatch("openvpncl_scramble", "off")) scramble_line(conf);
    write_compression(conf, "openvpncl");
    if (plan.policy && plan.spbr == "1") {
        // In mode "1" only the listed hosts use the tunnel, so the main default route must stay: a
        // tun ignores a pushed redirect-gateway, and route-up puts the two half routes into table
        // 10 instead.
        conf.add("redirect-private def1");
        conf.add(plan.tun ? "pull-filter ignore \"redirect-gateway\"" : "ifconfig-noexec");
    }
    if (nvram_invmatch("openvpncl_auth", "none") && nvram_invmatch("openvpncl_tlscip", "0")) conf.add("tls-client");
    const std::string p = proto.value_or("");
    write_mtu_lines(conf, "openvpncl", p);
    if (nvram_matchi("openvpncl_certtype", 1)) conf.add("remote-cert-tls server");
    if (ovpn_proto_is_udp(p)) conf.add("fast-io");
    write_tls_key_line(conf, "openvpncl", OVPN_CLIENT_DIR, "1");
    write_tls_cipher(conf, "openvpncl");
    if (plan.wshaper) conf.add("passtos");
    conf.add("route-up /tmp/openvpncl/route-up.sh");
    conf.add("route-pre-down /tmp/openvpncl/route-down.sh");
    // The user's text goes in unchecked and after the generated lines, so for options that hold a
    // single value the user's line takes effect.
    conf.raw(nvram_safe_get("openvpncl_config"));
    conf.add("");
    return conf.text;
}
