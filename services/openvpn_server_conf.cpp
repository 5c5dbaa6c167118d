// The server's openvpn.conf. Each value from the settings is checked for its
// kind first (a bad one is left out with a log line, the daemon's default
// applies) and written as one parameter; `openvpn_config` is the user's own
// text and goes last, as given.
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"
#include "services/openvpn_common.h"
#include "services/openvpn_server.h"

namespace {

// Tests only that a network is set, not its form; tunnel_lines checks that before it writes
// "server-ipv6".
bool ipv6_server() { return ovpn_is_set("openvpn_v6netmask") && nvram_matchi("ipv6_enable", 1); }

// The paths must match the names in the server's KEY_FILES table, which puts the settings into
// these files before the daemon starts.
void key_lines(ConfFile &conf) {
    // A static key replaces the certificate setup, so none of the lines below may follow it.
    if (nvram_matchi("openvpn_tls_btn", 2) && ovpn_is_set("openvpn_static")) {
        conf.add("secret /tmp/openvpn/static.key");
        return;
    }
    // Button 0 means the parameters come from the file; with 1, full_configuration writes "dh
    // none" instead, so the two never meet in one file.
    if (ovpn_is_set("openvpn_dh") && nvram_matchi("openvpn_dh_btn", 0)) conf.add("dh /tmp/openvpn/dh.pem");
    // The PKCS#12 bundle stands in for the separate CA, certificate and key files, hence the
    // return before their lines.
    if (nvram_matchi("openvpn_pkcs", 1) && ovpn_is_set("openvpn_pkcs12")) {
        conf.add("pkcs12 /tmp/openvpn/cert.p12");
        return;
    }
    if (ovpn_is_set("openvpn_ca")) conf.add("ca /tmp/openvpn/ca.crt");
    if (ovpn_is_set("openvpn_crt")) conf.add("cert /tmp/openvpn/cert.pem");
    if (ovpn_is_set("openvpn_key")) conf.add("key /tmp/openvpn/key.pem");
}

// The scramble parameter: one or two words.
void scramble_line(ConfFile &conf) {
    const std::string value = nvram_safe_get("openvpn_scramble");
    std::string line = "scramble";
    const std::vector<std::string> words = foreach_words(value, " ");
    for (const std::string &w : words) line += " " + openvpn_quoted(w);
    // The split is at blanks only, so a line break could sit inside a word; the whole value is
    // searched for one. Two words pass, three are refused, and the line built above is then
    // dropped.
    if (words.empty() || words.size() > 2 || has_line_break(value)) {
        vl_loginfo(OPENVPN_FACILITY, "openvpn_scramble is no scramble parameter, left out");
        return;
    }
    // With kernel offload the data packets bypass the daemon, which then could not scramble them.
    // A refused value returns before this and leaves offload alone.
    conf.add("disable-dco");
    conf.add(line);
}

// The LAN's network, pushed as a route through the tunnel.
void lan_route(ConfFile &conf) {
    std::optional<uint32_t> ip = ipv4_parse(nvram_safe_get("lan_ipaddr"));
    const char *mask = nvram_safe_get("lan_netmask");
    // The mask must pass here first, because its parsed value is dereferenced below without
    // another test.
    if (!ip || !sv_valid_netmask(mask)) {
        vl_loginfo(OPENVPN_FACILITY, "lan_ipaddr/lan_netmask is no network, no route pushed");
        return;
    }
    const std::string net = ipv4_format(*ip & *ipv4_parse(mask));
    // The client, not the server, replaces the word vpn_gateway with its own tunnel gateway.
    conf.add("push \"route " + net + " " + mask + " vpn_gateway\"");
}

// 1 sends all of the client's traffic through the tunnel, 2 only that for the LAN; other values
// push nothing. def1 adds two half-size routes over the client's default route instead of
// replacing it.
void redirect_lines(ConfFile &conf) {
    const std::string redirect = nvram_safe_get("openvpn_redirgate");
    if (redirect == "1")
        conf.add(ipv6_server() ? "push \"redirect-gateway ipv6 def1\"" : "push \"redirect-gateway def1\"");
    else if (redirect == "2")
        lan_route(conf);
}

// "server NET MASK", "server-bridge GW MASK FIRST LAST": all or nothing.
void addresses_line(ConfFile &conf, const char *directive, std::initializer_list<std::pair<const char *, OvpnKind>> keys) {
    // Collected in a local string, so conf stays untouched until each value has passed. The words
    // count by position: leaving one out would shift those behind it.
    std::string line = directive;
    for (const auto &[key, kind] : keys) {
        std::optional<std::string> v = ovpn_value(key, kind);
        if (!v) {
            vl_loginfo(OPENVPN_FACILITY, "%s: %s is not set to an address, line left out", directive, key);
            return;
        }
        line += " " + *v;
    }
    conf.add(line);
}

// The device names are fixed, and stop_openvpnserver names tap2 in the ebtables rules it deletes,
// so change them together.
void tunnel_lines(ConfFile &conf) {
    const std::string tuntap = nvram_safe_get("openvpn_tuntap");
    if (tuntap == "tun") {
        addresses_line(conf, "server", {{"openvpn_net", OvpnKind::Ipv4}, {"openvpn_tunmask", OvpnKind::Netmask}});
        conf.add("dev tun2");
        if (ipv6_server())
            if (std::optional<std::string> net6 = ovpn_value("openvpn_v6netmask", OvpnKind::Ipv6Net))
                conf.line("server-ipv6", *net6, "openvpn_v6netmask");
    } else if (tuntap == "tap" && nvram_matchi("openvpn_proxy", 0)) {
        addresses_line(conf, "server-bridge",
                       {{"openvpn_gateway", OvpnKind::Ipv4}, {"openvpn_mask", OvpnKind::Netmask},
                        {"openvpn_startip", OvpnKind::Ipv4}, {"openvpn_endip", OvpnKind::Ipv4}});
        conf.add("dev tap2");
    } else if (tuntap == "tap" && nvram_matchi("openvpn_proxy", 1) && nvram_matchi("openvpn_redirgate", 1)) {
        // Without addresses, server-bridge leaves them to the DHCP server on the bridged LAN. The
        // bare form also has clients take their gateway from DHCP, which "nogw" below prevents.
        conf.add("server-bridge");
        conf.add("dev tap2");
    } else {
        // Also the fallback for a device type that is neither "tun" nor "tap".
        conf.add("server-bridge nogw");
        conf.add("dev tap2");
    }
}

void full_configuration(ConfFile &conf, bool jffs) {
    for (const char *fixed : {"keepalive 10 120", "verb 3", "mute 3", "syslog", "writepid /var/run/openvpnd.pid",
                              "management 127.0.0.1 14", "management-log-cache 100", "topology subnet",
                              "script-security 2"})
        conf.add(fixed);
    if (std::optional<std::string> port = ovpn_value("openvpn_port", OvpnKind::Port)) conf.line("port", *port, "openvpn_port");
    // Kept beyond its own line because the socket option and the MTU lines further down depend on
    // it.
    const std::optional<std::string> proto = ovpn_value("openvpn_proto", OvpnKind::Proto);
    if (proto) conf.line("proto", *proto, "openvpn_proto");
    if (std::optional<std::string> auth = ovpn_value("openvpn_auth", OvpnKind::Name)) conf.line("auth", *auth, "openvpn_auth");
    if (std::optional<std::string> cipher = ovpn_value("openvpn_cipher", OvpnKind::Name))
        conf.line("cipher", *cipher, "openvpn_cipher");
    write_data_ciphers(conf, "openvpn");
    conf.add("client-connect /tmp/openvpn/clcon.sh");
    conf.add("client-disconnect /tmp/openvpn/cldiscon.sh");
    // Must name the folder write_default_client_config fills; both get the same jffs flag from
    // start_openvpnserver.
    conf.add(jffs ? "client-config-dir /jffs/etc/openvpn/ccd" : "client-config-dir /tmp/openvpn/ccd");
    if (nvram_invmatch("openvpn_scramble", "off")) scramble_line(conf);
    write_compression(conf, "openvpn");
    if (nvram_invmatch("openvpn_auth", "none")) conf.add("tls-server");
    if (nvram_matchi("openvpn_dupcn", 1)) conf.add("duplicate-cn");
    // The pool file ties addresses to common names, so it is written only when duplicate names are
    // off. 86400 seconds make it a daily save.
    if (nvram_matchi("openvpn_dupcn", 0) && nvram_matchi("openvpn_proxy", 0))
        conf.add("ifconfig-pool-persist /tmp/openvpn/ip-pool 86400");
    if (nvram_matchi("openvpn_cl2cl", 1)) conf.add("client-to-client");
    redirect_lines(conf);
    write_tls_cipher(conf, "openvpn");
    const std::string p = proto.value_or("");
    conf.add(ovpn_proto_is_udp(p) ? "fast-io" : "tcp-nodelay");
    write_mtu_lines(conf, "openvpn", p);
    tunnel_lines(conf);
    // The server takes direction 0, so clients using tls-auth need 1.
    write_tls_key_line(conf, "openvpn", OVPN_SERVER_DIR, "0");
    if (nvram_matchi("openvpn_dh_btn", 1)) {
        conf.add("dh none");
        conf.add("ecdh-curve secp384r1");
    }
    conf.add("route-up /tmp/openvpn/route-up.sh");
    conf.add("route-pre-down /tmp/openvpn/route-down.sh");
    if (ovpn_is_set("openvpn_crl")) conf.add("crl-verify /tmp/openvpn/ca.crl");
    if (nvram_matchi("wshaper_enable", 1)) conf.add("passtos");
    // The later "script-security 3" overrides the 2 written at the top: via-env hands the password
    // to the script in its environment, which level 2 does not permit.
    if (openvpn_server_userpass())
        for (const char *fixed : {"script-security 3", "username-as-common-name", "verify-client-cert optional",
                                  "auth-user-pass-verify /tmp/openvpn/quickAuth.sh via-env"})
            conf.add(fixed);
}

}  // namespace

std::string openvpn_server_conf(bool jffs) {
    ConfFile conf{OPENVPN_FACILITY, openvpn_line};
    key_lines(conf);
    // Unless the switch is 1, the file holds just the key lines and the user's own text.
    if (nvram_matchi("openvpn_switch", 1)) full_configuration(conf, jffs);
    conf.raw(nvram_safe_get("openvpn_config"));
    conf.add("");
    return conf.text;
}
