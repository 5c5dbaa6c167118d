/*
 * Turns nvram settings into checked configuration lines and key files for the OpenVPN daemon, and
 * starts it. Most values pass through ovpn_value, which finds the row of KIND_CHECKS for the
 * wanted kind and gives back the text or nothing, so a writer just leaves the line out. Settings
 * with a few fixed words are compared with those words instead. The writers append to the caller's
 * ConfFile in the order they are called. launch_openvpn only names the configuration file, so that
 * file and the key files must be in place before it runs.
 */
#include "services/openvpn_common.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netaddr.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/utils/wanface.h"

namespace {

// The crypto modules of the data channel and the offload driver.
constexpr const char *CRYPTO_MODULES[] = {
    "geniv",           "seqiv",  "ghash_generic", "ctr",   "chacha20_generic", "chacha20_x86_64",
    "chacha20_ssse3-x86_64", "chacha20_avx512vl-x86_64", "chacha20_avx2-x86_64", "poly1305_generic",
    "poly1305_x86_64", "chacha20poly1305", "gcm", "ccm", "ovpn-dco-v2",
};

// Compared as whole words and with their case: "tcp4" passes, "TCP4" does not.
constexpr const char *PROTOCOLS[] = {
    "udp", "udp4", "udp6", "tcp", "tcp4", "tcp6", "tcp-server", "tcp4-server", "tcp6-server",
    "tcp-client", "tcp4-client", "tcp6-client",
};

// An empty text fails, so a value that passes is at least one character long. The lambda takes
// unsigned char because isalnum is undefined for negative values, which plain char can give for
// bytes above 127.
bool all_of(std::string_view s, std::string_view extra) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [&](unsigned char c) {
        return std::isalnum(c) || extra.find(static_cast<char>(c)) != std::string_view::npos;
    });
}

// Splits at the first slash: "fd00::/64" is checked as the address "fd00::" and the length "64".
// An address without a length is refused.
bool ipv6_network(std::string_view s) {
    const size_t slash = s.find('/');
    return slash != std::string_view::npos && valid_ipv6(s.substr(0, slash)) &&
           sv_valid_range(s.substr(slash + 1), 0, 128);
}

struct KindCheck {
    OvpnKind kind;
    bool (*valid)(std::string_view);
    const char *what;
};

// One row for each OvpnKind; a new kind needs its row here, or ovpn_value drops its settings. The
// lambdas capture nothing, which lets them convert to the plain function pointer in KindCheck.
constexpr KindCheck KIND_CHECKS[] = {
    {OvpnKind::Port, [](std::string_view s) { return sv_valid_range(s, 1, 65535); }, "port number"},
    {OvpnKind::Proto,
     [](std::string_view s) { return std::find(std::begin(PROTOCOLS), std::end(PROTOCOLS), s) != std::end(PROTOCOLS); },
     "protocol"},
    {OvpnKind::Name, [](std::string_view s) { return s.size() < 256 && all_of(s, "-_.:+!@=/"); }, "name"},
    {OvpnKind::Number, [](std::string_view s) { return sv_valid_range(s, 0, 999999); }, "number"},
    {OvpnKind::Ipv4, sv_valid_ipaddr, "IPv4 address"},
    {OvpnKind::Netmask, sv_valid_netmask, "netmask"},
    {OvpnKind::Ipv6Net, ipv6_network, "IPv6 network"},
    {OvpnKind::Host, [](std::string_view s) { return valid_hostname(s) || sv_valid_ipaddr(s) || valid_ipv6(s); },
     "host name or address"},
    {OvpnKind::Word, [](std::string_view s) { return s.size() < 256 && all_of(s, "-_.:+/=@,"); }, "word"},
};

}  // namespace

void load_openvpn_modules() {
    insmod("tun");
    for (const char *module : CRYPTO_MODULES) eval_va_silence("modprobe", module);
}

void launch_openvpn(const char *program, const char *dir) {
    const std::string conf = vl_sprintf("/tmp/%s/openvpn.conf", dir);
    int status;
    // The module has to be loaded before the daemon opens the devcrypto engine, hence insmod
    // first. With any other value the module is unloaded and the daemon gets no engine option.
    if (nvram_matchi("use_crypto", 1)) {
        insmod("cryptodev");
        status = eval_va(program, "--config", conf, "--daemon", "--engine", "devcrypto");
    } else {
        rmmod("cryptodev");
        status = eval_va(program, "--config", conf, "--daemon");
    }
    vl_logstart(OPENVPN_FACILITY, status);
}

// Stops at the first failure and leaves the files written so far in dir; remove_key_files with the
// same table takes them away.
bool write_key_files(const char *dir, std::span<const KeyFile> files) {
    for (const KeyFile &f : files) {
        const std::string path = std::string(dir) + "/" + f.file;
        if (write_nvram(path.c_str(), f.setting, f.mode) != 0) {
            vl_loginfo(OPENVPN_FACILITY, "cannot write %s: %s", path.c_str(), nvram_last_error());
            return false;
        }
    }
    return true;
}

void remove_key_files(const char *dir, std::span<const KeyFile> files) {
    for (const KeyFile &f : files) remove_file((std::string(dir) + "/" + f.file).c_str());
}

std::optional<std::string> ovpn_value(const char *setting, OvpnKind kind) {
    const std::string value = nvram_safe_get(setting);
    // Unset and badly formed settings look alike to the caller; only the second leaves a log line.
    if (value.empty()) return std::nullopt;
    for (const KindCheck &k : KIND_CHECKS) {
        if (k.kind != kind) continue;
        if (k.valid(value)) return value;
        vl_loginfo(OPENVPN_FACILITY, "%s is no valid %s, left out", setting, k.what);
        return std::nullopt;
    }
    // Reached only by a kind without a row in KIND_CHECKS, and then nothing is logged.
    return std::nullopt;
}

bool ovpn_is_set(const char *setting) { return *nvram_safe_get(setting) != '\0'; }

std::string ovpn_wanface() {
    std::string face = safe_get_wan_face();
    if (valid_ifname(face)) return face;
    vl_loginfo(OPENVPN_FACILITY, "the WAN interface is no interface name, no WAN rules");
    return "";
}

bool ovpn_proto_is_udp(std::string_view proto) { return proto == "udp" || proto == "udp4" || proto == "udp6"; }

// Empty or refused settings leave no stray colon: with _dc1 "AES-256-GCM", _dc2 empty and _dc3
// "AES-128-GCM" the list is "AES-256-GCM:AES-128-GCM".
void write_data_ciphers(ConfFile &conf, const char *prefix) {
    std::string joined;
    for (const char *n : {"1", "2", "3"}) {
        const std::string key = std::string(prefix) + "_dc" + n;
        std::optional<std::string> name = ovpn_value(key.c_str(), OvpnKind::Name);
        if (!name) continue;
        if (!joined.empty()) joined += ':';
        joined += *name;
    }
    // The list was built in a buffer of 128 bytes.
    joined = vl_cut(joined, 128);
    if (!joined.empty()) conf.line("data-ciphers", joined, "data ciphers");
}

void write_compression(ConfFile &conf, const char *prefix) {
    const std::string key = std::string(prefix) + "_lzo";
    const std::string lzo = nvram_safe_get(key.c_str());
    if (lzo == "off") return;
    if (lzo == "compress lz4" || lzo == "compress lz4-v2" || lzo == "compress") {
        conf.add(lzo);
        return;
    }
    // An empty setting is not "off": it writes a bare "comp-lzo", while "adaptive" gives "comp-lzo
    // adaptive". Only these fixed words get through, so the value can be added without quoting.
    if (lzo == "yes" || lzo == "no" || lzo == "adaptive" || lzo.empty())
        conf.add(lzo.empty() ? "comp-lzo" : "comp-lzo " + lzo);
    else
        vl_loginfo(OPENVPN_FACILITY, "%s is no compression setting, left out", key.c_str());
}

void write_mtu_lines(ConfFile &conf, const char *prefix, std::string_view proto) {
    const std::string p = prefix;
    std::optional<std::string> mtu = ovpn_value((p + "_mtu").c_str(), OvpnKind::Number);
    // "0" passes as a Number, so it is tested here: it writes no line, and the daemon keeps its
    // own MTU.
    if (mtu && *mtu != "0") conf.line("tun-mtu", *mtu, "tunnel MTU");
    std::optional<std::string> fragment = ovpn_value((p + "_fragment").c_str(), OvpnKind::Number);
    // OpenVPN accepts "fragment" only over UDP. A missing or refused size takes the else branch
    // even when the protocol is UDP.
    if (fragment && ovpn_proto_is_udp(proto)) {
        conf.line("fragment", *fragment, "fragment size");
        if (nvram_matchi((p + "_mssfix").c_str(), 1)) conf.add("mssfix");
    } else {
        conf.add("mtu-disc yes");
    }
}

void write_tls_key_line(ConfFile &conf, const char *prefix, const char *dir, const char *key_direction) {
    const std::string p = prefix;
    if (!*nvram_safe_get((p + "_tlsauth").c_str())) return;
    const std::string key = std::string(dir) + "/ta.key";
    const std::string button = nvram_safe_get((p + "_tls_btn").c_str());
    // Any other button value writes no line, for example "2", with which the server selects its
    // static key. Only tls-auth takes a direction word.
    if (button == "1")
        conf.add("tls-crypt " + key);
    else if (button == "4")
        conf.add("tls-crypt-v2 " + key);
    else if (button == "0")
        conf.add("tls-auth " + key + " " + key_direction);
}

void write_tls_cipher(ConfFile &conf, const char *prefix) {
    const std::string key = std::string(prefix) + "_tlscip";
    // Only the exact text "0" is caught here; other values go through the Name check, which lets
    // ':' and '!' pass, so a whole list of suites can stand in the setting.
    if (nvram_match(key.c_str(), "0")) return;
    // An empty setting names no suite: the line would make the daemon refuse the file.
    if (std::optional<std::string> suites = ovpn_value(key.c_str(), OvpnKind::Name))
        conf.line("tls-cipher", *suites, key.c_str());
}
