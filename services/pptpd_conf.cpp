// The PPTP server's files: pppd's options for client connections, the RADIUS
// client files, the daemon's configuration and the account list.
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/dns_list.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "services/ppp_servers.h"
#include "services/pptpd.h"

namespace {

// Clients must authenticate, and the refusals leave only MS-CHAP v2, which also supplies the keys
// for the MPPE line written after this list.
constexpr const char *FIXED_OPTIONS[] = {
    "lock", "name *", "nobsdcomp", "nodeflate", "auth", "refuse-pap",
    "refuse-eap", "refuse-chap", "refuse-mschap", "require-mschap-v2",
};

// The three paths repeat PPTPD_SECRETS, PPTPD_IP_UP and PPTPD_IP_DOWN and must change with them.
// Fifteen unanswered echoes at 4-second intervals end a dead link after about 60 seconds.
constexpr const char *LINK_OPTIONS[] = {
    "mppc", "debug", "logfd 2", "ms-ignore-domain", "chap-secrets /tmp/pptpd/chap-secrets",
    "ip-up-script /tmp/pptpd/ip-up", "ip-down-script /tmp/pptpd/ip-down", "proxyarp", "ipcp-accept-local",
    "ipcp-accept-remote", "lcp-echo-failure 15", "lcp-echo-interval 4", "lcp-echo-adaptive",
};

// The "servers" path must stay equal to PPTPD_RADIUS_SERVERS, where the shared key is written.
constexpr const char *RADIUS_CLIENT_FIXED[] = {
    "auth_order radius", "login_tries 4", "login_timeout 60", "radius_timeout 10", "nologin /etc/nologin",
    "servers /tmp/pptpd/radius/servers", "dictionary /etc/dictionary", "seqfile /var/run/radius.seq",
    "mapfile /etc/port-id-map", "radius_retries 3",
};

// "directive VALUE" when the setting holds a valid value; otherwise nothing
// (logged when it is set).
void checked_option(ConfFile &o, const char *directive, const char *key, bool (*valid)(const char *)) {
    // With pptpd_mtu "1400" the line is "mtu 1400"; "100" fails frame_size and is logged. An empty
    // setting is skipped quietly, as these options are optional.
    const char *value = nvram_safe_get(key);
    if (valid(value)) {
        o.add(std::string(directive) + " " + value);
        return;
    }
    if (*value) vl_loginfo(PPTPD_LOG, "%s is not valid for %s: left out", key, directive);
}

// This and the checks below have the one-argument form that checked_option() takes as a function
// pointer.
bool ipv4(const char *v) { return sv_valid_ipaddr(v); }
// pppd takes MTU and MRU from 128 to 16384.
bool frame_size(const char *v) { return sv_valid_range(v, 128, 16384); }
bool count(const char *v) { return sv_valid_range(v, 1, 65535); }

// pptpd's address lists: items joined by ",", each an address or an address
// and a last octet after "-" ("192.168.0.20-30,192.168.0.40").
bool address_list(const char *v) {
    std::string_view list(v);
    // Also guards front() and back() below, which need a non-empty list.
    if (list.empty()) return false;
    for (const std::string &item : foreach_words(list, ",")) {
        size_t dash = item.find('-');
        if (!sv_valid_ipaddr(std::string_view(item).substr(0, dash))) return false;
        if (dash != std::string::npos && !sv_valid_range(std::string_view(item).substr(dash + 1), 0, 255))
            return false;
    }
    // Stray commas are looked for in the whole text, so the verdict doesn't depend on how the
    // splitting treats empty items.
    return list.front() != ',' && list.back() != ',' && list.find(",,") == std::string_view::npos;
}

void add_wins_lines(ConfFile &o) {
    if (!nvram_default_match("wan_wins", "0.0.0.0", "0.0.0.0")) checked_option(o, "ms-wins", "wan_wins", ipv4);
    checked_option(o, "ms-wins", "pptpd_wins1", ipv4);
    checked_option(o, "ms-wins", "pptpd_wins2", ipv4);
}

// With dnsmasq on, clients are sent to the router itself, otherwise straight to the servers in the
// DNS list. The server's own two settings follow in either case.
void add_dns_lines(ConfFile &o) {
    if (nvram_matchi("dnsmasq_enable", 1))
        checked_option(o, "ms-dns", "lan_ipaddr", ipv4);  // the router's own resolver
    else
        for (const std::string &server : get_dns_list(DNS_LIST_IPV4)) o.add("ms-dns " + server);
    checked_option(o, "ms-dns", "pptpd_dns1", ipv4);
    checked_option(o, "ms-dns", "pptpd_dns2", ipv4);
}

}  // namespace

// Options are written in a fixed order into one text, then replace the old file in one step, so
// pppd never reads a partial file.
void write_pptpd_options() {
    ConfFile o{PPTPD_LOG, pppd_line};
    if (nvram_matchi("pptpd_radius", 1))
        o.add("plugin radius.so").add("plugin radattr.so").add("radius-config-file " + std::string(PPTPD_RADIUS_CONF));
    for (const char *line : FIXED_OPTIONS) o.add(line);
    // "no40,no56" leaves 128-bit keys only. Without the switch, encryption is offered but a client
    // may go without it.
    o.add(nvram_matchi("pptpd_forcemppe", 1) ? "mppe required,stateless,no40,no56" : "mppe stateless");
    for (const char *line : LINK_OPTIONS) o.add(line);
    checked_option(o, "mtu", "pptpd_mtu", frame_size);
    checked_option(o, "mru", "pptpd_mru", frame_size);
    add_wins_lines(o);
    add_dns_lines(o);
    if (nvram_matchi("ipv6_enable", 1)) o.add("+ipv6");
    write_file_atomic(PPTPD_OPTIONS, o.text, 0644);
}

void write_pptpd_radius_files() {
    // start_pptpd() calls this on every start, so the RADIUS switch is tested here.
    if (!nvram_matchi("pptpd_radius", 1) || !nvram_exists("pptpd_radserver") || !nvram_exists("pptpd_radpass"))
        return;
    const char *server = nvram_safe_get("pptpd_radserver");
    const char *key = nvram_safe_get("pptpd_radpass");
    // Checked before the directory is made, because host and key are put into the files as given.
    if (!ppp_server_radius_host(server) || !ppp_server_radius_key(key)) {
        vl_loginfo(PPTPD_LOG, "pptpd_radserver or pptpd_radpass is not valid: no RADIUS client files");
        return;
    }
    mkdir_p(PPTPD_RADIUS_DIR, 0744);
    ConfFile conf{PPTPD_LOG, radiusclient_line};
    for (const char *line : RADIUS_CLIENT_FIXED) conf.add(line);
    // The port may be a number or the service name "radius", which is also the fallback: "1812" is
    // kept, "70000" is logged and becomes "radius".
    const char *port = nvram_default_get("pptpd_radport", "radius");
    if (!sv_valid_range(port, 1, 65535) && std::string_view(port) != "radius") {
        vl_loginfo(PPTPD_LOG, "pptpd_radport is no port: the service name radius used");
        port = "radius";
    }
    conf.line("authserver", std::string(server) + ":" + port, "pptpd_radserver");
    // Accounting uses the same host and is optional. A bad port costs only the acctserver line,
    // not the whole configuration.
    if (nvram_exists("pptpd_acctport")) {
        const char *acct = nvram_safe_get("pptpd_acctport");
        if (sv_valid_range(acct, 1, 65535))
            conf.line("acctserver", std::string(server) + ":" + acct, "pptpd_radserver");
        else
            vl_loginfo(PPTPD_LOG, "pptpd_acctport is no port: no accounting server");
    }
    write_file_atomic(PPTPD_RADIUS_CONF, conf.text, 0644);
    // Host and key are parted by a tab. Mode 0600 because of the key.
    write_file_atomic(PPTPD_RADIUS_SERVERS, std::string(server) + "\t" + key + "\n", 0600);
}

// A refused setting drops just its own line, and the file is written regardless, since the daemon
// is started with this path.
void write_pptpd_conf() {
    ConfFile conf{PPTPD_LOG, pptpd_line};
    if (nvram_matchi("pptpd_bcrelay", 1)) {
        const char *lan = nvram_safe_get("lan_ifname");
        if (valid_ifname(lan))
            conf.line("bcrelay", lan, "lan_ifname");
        else
            vl_loginfo(PPTPD_LOG, "lan_ifname is no interface name: no broadcast relay");
    }
    checked_option(conf, "connections", "pptpd_conn", count);
    checked_option(conf, "localip", "pptpd_lip", address_list);
    checked_option(conf, "remoteip", "pptpd_rip", address_list);
    write_file_atomic(PPTPD_CONF, conf.text, 0644);
}

// The account list is the user's own text in pppd's secrets format, one
// account per line: written as given (that is what the setting is for).
void write_pptpd_secrets() {
    // The added line feed ends the last account's line. An empty setting writes an empty file,
    // which clears accounts from an earlier start.
    const char *auth = nvram_safe_get("pptpd_auth");
    write_file_atomic(PPTPD_SECRETS, *auth ? std::string(auth) + "\n" : "", 0600);
}
