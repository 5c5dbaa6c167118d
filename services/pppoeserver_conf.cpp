// The PPPoE server's files: pppd's options for client connections, the
// local account list and the RADIUS client files.
#include <string>
#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/dns_list.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"
#include "services/ppp_servers.h"
#include "services/pppoeserver.h"

namespace {

// A switch that writes one of two options ("0", the default, the first).
struct SwitchOption {
    // The nvram key. The table below is walked in order, and each entry yields exactly one of its
    // two lines, so pppd is told "off" explicitly too.
    const char *setting;
    const char *off;
    const char *on;
};

// "0" picks the first text, and a setting that holds something else picks the second:
// pppoeserver_lzs "1" writes "lzs", and so would "2".
constexpr SwitchOption COMPRESSION[] = {
    {"pppoeserver_bsdcomp", "nobsdcomp", "bsdcomp 12"},
    {"pppoeserver_deflate", "nodeflate", "deflate 12"},
    {"pppoeserver_lzs", "nolzs", "lzs"},
    {"pppoeserver_mppc", "nomppc", "mppc"},
};

// With "auth" a client must prove who it is, and the refused methods leave MS-CHAP v2. MPPE
// derives its keys from that exchange, so loosening this list can break the encryption switch.
constexpr const char *AUTH_OPTIONS[] = {
    "auth", "refuse-eap", "refuse-pap", "refuse-chap", "refuse-mschap", "require-mschap-v2", "nopcomp", "default-mru",
};

// The script paths are spelled out here and must stay equal to PPPOESERVER_IP_UP and
// PPPOESERVER_IP_DOWN, or pppd won't run the scripts written at start.
constexpr const char *LINK_OPTIONS[] = {
    "default-asyncmap", "noipdefault", "defaultroute", "netmask 255.255.255.255",
    "ip-up-script /tmp/pppoeserver/ip-up.sh", "ip-down-script /tmp/pppoeserver/ip-down.sh", "lcp-echo-adaptive",
};

// Keyword and value are parted by a tab. The "servers" path repeats PPPOESERVER_RADIUS_SERVERS,
// the file that holds the shared keys, so change both together.
constexpr const char *RADIUS_CLIENT_FIXED[] = {
    "auth_order\tradius", "login_tries\t4", "login_timeout\t60", "nologin\t/etc/nologin", "issue\t/etc/issue",
    "servers\t/tmp/pppoeserver/radius/servers", "dictionary\t/etc/dictionary",
    "login_radius\t/usr/local/sbin/login.radius", "seqfile\t/var/run/radius.seq", "mapfile\t/etc/port-id-map",
    "default_realm", "radius_timeout\t10", "radius_retries\t3", "login_local\t/bin/login",
};

// A number option of pppd: "directive N" when the setting is a number in
// [low, high]; otherwise left out (logged).
struct NumberOption {
    const char *directive;
    const char *setting;
    // Both bounds are inclusive.
    long low, high;
};

// A refused value costs only its own line, and pppd's default then applies: pppoeserver_mtu "1400"
// gives "mtu 1400", while "100" is below 128 and is logged.
void add_number(ConfFile &o, const NumberOption &n) {
    const char *value = nvram_safe_get(n.setting);
    if (sv_valid_range(value, n.low, n.high))
        o.add(std::string(n.directive) + " " + value);
    else
        vl_loginfo(PPPOESERVER_LOG, "%s is no number for %s: left out", n.setting, n.directive);
}

// pppd takes MTU and MRU from 128 to 16384.
constexpr NumberOption FRAME_SIZES[] = {
    {"mtu", "pppoeserver_mtu", 128, 16384},
    {"mru", "pppoeserver_mru", 128, 16384},
};
// The two work as a pair: with interval 10 and failure 6 a silent client is dropped after about 60
// seconds. Interval 0 sends no echo requests.
constexpr NumberOption LINK_KEEPING[] = {
    {"lcp-echo-interval", "pppoeserver_lcpechoint", 0, 65535},
    {"lcp-echo-failure", "pppoeserver_lcpechofail", 0, 65535},
};

// Writes the part that doesn't depend on how clients are authenticated. The caller appends the
// RADIUS or local account lines after it.
void add_common_options(ConfFile &o) {
    for (const SwitchOption &s : COMPRESSION) o.add(nvram_default_match(s.setting, "0", "0") ? s.off : s.on);
    o.add(nvram_match("pppoeserver_encryption", "1") ? "require-mppe-128" : "nomppe");
    for (const char *line : AUTH_OPTIONS) o.add(line);
    for (const NumberOption &n : FRAME_SIZES) add_number(o, n);
    for (const char *line : LINK_OPTIONS) o.add(line);
    for (const NumberOption &n : LINK_KEEPING) add_number(o, n);
    o.add("lcp-echo-adaptive");
    // The upper bound still fits a signed 32-bit integer.
    add_number(o, {"idle", "pppoeserver_idle", 0, 999999999});
    // Clients on the LAN bridge share the LAN's address range, so the router has to answer ARP for
    // them. Otherwise LAN hosts couldn't reach them.
    if (nvram_match("pppoeserver_interface", "br0"))
        o.add("proxyarp").add("ktune");
    else
        o.add("noktune");
    const char *wins = nvram_default_get("wan_wins", "0.0.0.0");
    if (std::string_view(wins) != "0.0.0.0") {
        if (sv_valid_ipaddr(wins))
            o.add(std::string("ms-wins ") + wins);
        else
            vl_loginfo(PPPOESERVER_LOG, "wan_wins is no address: left out");
    }
    for (const std::string &server : get_dns_list(DNS_LIST_IPV4)) o.add("ms-dns " + server);
}

// One server's pair "ADDRESS:PORT"; "" when either is not valid (logged).
std::string server_port(const char *address_key, const char *port_key) {
    const char *address = nvram_safe_get(address_key), *port = nvram_safe_get(port_key);
    if (ppp_server_radius_host(address) && sv_valid_range(port, 1, 65535)) return std::string(address) + ":" + port;
    vl_loginfo(PPPOESERVER_LOG, "%s or %s is not valid: that RADIUS server left out", address_key, port_key);
    return "";
}

// A RADIUS server from the settings NAME, NAME_backup and their ports and key.
struct RadiusServer {
    // auth and acct hold "ADDRESS:PORT" for the client configuration. servers_line is the "ADDRESS
    // KEY" line of the servers file, with its line feed.
    std::string auth, acct, servers_line;
};

// The suffix is "" for the main server or "_backup", which turns each key into its backup twin,
// such as pppoeserver_sharedkey_backup. One address serves both authentication and accounting. The
// result is all or nothing: a bad address, port or key gives nullopt, so callers never see a
// half-filled server.
std::optional<RadiusServer> radius_server(const std::string &sfx) {
    std::string ip = "pppoeserver_authserverip" + sfx, key = "pppoeserver_sharedkey" + sfx;
    RadiusServer s{server_port(ip.c_str(), ("pppoeserver_authserverport" + sfx).c_str()),
                   server_port(ip.c_str(), ("pppoeserver_acctserverport" + sfx).c_str()), ""};
    const char *secret = nvram_safe_get(key.c_str());
    if (s.auth.empty() || s.acct.empty()) return std::nullopt;
    if (!ppp_server_radius_key(secret)) {
        vl_loginfo(PPPOESERVER_LOG, "%s is no usable shared key: that RADIUS server left out", key.c_str());
        return std::nullopt;
    }
    // Built only after the address and key have passed their checks, since both go into the file
    // as they are.
    s.servers_line = std::string(nvram_safe_get(ip.c_str())) + " " + secret + "\n";
    return s;
}

// Keeps a backup that was simply not configured from being logged as an invalid server.
bool backup_set() {
    const char *backup = nvram_safe_get("pppoeserver_authserverip_backup");
    return *backup && std::string_view(backup) != "0.0.0.0";
}

}  // namespace

// The RADIUS test must match the one in start_pppoeserver(), which decides whether the RADIUS
// files or the account list get written. If they differed, pppd would be pointed at a file that
// this start did not write.
void write_pppoeserver_options() {
    ConfFile o{PPPOESERVER_LOG, pppd_line};
    add_common_options(o);
    if (nvram_match("pppoeradius_enabled", "1"))
        o.add("login").add("plugin radius.so").add("plugin radattr.so")
            .add(std::string("radius-config-file ") + PPPOESERVER_RADIUS_CONF);
    else
        o.add(std::string("chap-secrets ") + PPPOESERVER_SECRETS);
    write_file_atomic(PPPOESERVER_OPTIONS, o.text, 0644);
}

std::string pppoeserver_secrets_line(const std::string &entry) {
    std::optional<std::string> user = getentrybyidx(entry, 0), password = getentrybyidx(entry, 1),
                               address = getentrybyidx(entry, 2), enabled = getentrybyidx(entry, 3);
    // Fields are user, password, address and switch. This test comes first because the code below
    // dereferences the other three unchecked, relying on them being present when the fourth is.
    // Disabled accounts are dropped without a log line.
    if (!enabled || *enabled != "on") return "";
    // pppd strips the quotes before it looks for its wildcard "*", and reads
    // a secret starting with "@" from the file it names.
    if (user->empty() || *user == "*" || has_line_break(*user) || has_line_break(*password) ||
        password->starts_with("@")) {
        vl_loginfo(PPPOESERVER_LOG, "pppoeserver_chaps: an account with an unusable name or password left out");
        return "";
    }
    // Only "0.0.0.0" stands for any address; "*" itself is no address.
    if (!sv_valid_ipaddr(*address)) {
        vl_loginfo(PPPOESERVER_LOG, "pppoeserver_chaps: an account with an address that is none left out");
        return "";
    }
    std::string where = *address == "0.0.0.0" ? "*" : *address;
    return pppd_quoted(*user, '"') + " * " + pppd_quoted(*password, '"') + " " + where + "\n";
}

// Entries are separated by blanks, and a rejected one adds nothing. With no usable account the
// file is still written, empty, so accounts from an earlier start don't linger. Mode 0600 because
// it holds passwords in plain text.
void write_pppoeserver_secrets() {
    std::string text;
    for (const std::string &entry : foreach_words(nvram_safe_get("pppoeserver_chaps"), " ", 256))
        text += pppoeserver_secrets_line(entry);
    write_file_atomic(PPPOESERVER_SECRETS, text, 0600);
}

void write_pppoeserver_radius_files() {
    std::optional<RadiusServer> main = radius_server("");
    // The main server is required: without it nothing is written, even if a backup is set.
    if (!main) return;
    // An invalid backup is logged and dropped, and the main server is used alone.
    std::optional<RadiusServer> backup = backup_set() ? radius_server("_backup") : std::nullopt;
    mkdir_p(PPPOESERVER_RADIUS_DIR, 0700);
    ConfFile conf{PPPOESERVER_LOG, radiusclient_line};
    for (const char *line : RADIUS_CLIENT_FIXED) conf.add(line);
    if (backup)
        conf.add("authserver " + main->auth + ", " + backup->auth).add("acctserver " + main->acct + ", " + backup->acct);
    else
        conf.add("authserver " + main->auth).add("acctserver " + main->acct);
    write_file_atomic(PPPOESERVER_RADIUS_CONF, conf.text, 0644);
    // Holds the shared keys, hence 0600, while the configuration above only names addresses and
    // ports.
    write_file_atomic(PPPOESERVER_RADIUS_SERVERS, main->servers_line + (backup ? backup->servers_line : ""), 0600);
}
