// Lines shared by the security kinds of a BSS: logging, WEP keys, 802.1X
// through RADIUS.
#include <cctype>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/bridge_config.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/led.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/utils/wan_types.h"
#include "platform/utils/wanface.h"
#include "platform/utils/wifi_roles.h"
#include "platform/wireless/eap_types.h"
#include "wireless/hostapd_sections.h"

namespace {

constexpr int SECURITY_LED_RADIO0 = 17;
constexpr int SECURITY_LED_RADIO1 = 18;

std::string key(const char *bss, const char *name) { return vl_sprintf("%s_%s", bss, name); }

// An empty string passes, so the caller has to check the length itself. The cast is needed because
// isxdigit is undefined for negative char values.
bool all_hex(std::string_view v) {
    for (char c : v)
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// What hostapd takes as a WEP key: 10, 26 or 32 hex digits, or 5, 13 or 16
// characters in double quotes.
bool valid_wep_key(std::string_view k) {
    // The size test keeps a lone quote from counting as both ends and the subtraction from
    // wrapping. "abcde" with its quotes is 7 characters, so n is 5 and it passes. Quoted text may
    // hold any character, so line breaks are refused here; the hex form cannot contain one.
    if (k.size() >= 2 && k.front() == '"' && k.back() == '"') {
        const size_t n = k.size() - 2;
        return (n == 5 || n == 13 || n == 16) && !has_line_break(k);
    }
    return (k.size() == 10 || k.size() == 26 || k.size() == 32) && all_hex(k);
}

// One RADIUS server's three lines, when its address is an address.
void server_lines(ConfFile &f, const char *kind, const char *bss, const char *prefix) {
    // kind picks the hostapd option and prefix the settings: "auth" with "radius2" reads
    // `<bss>_radius2_ipaddr` and writes auth_server_addr.
    const std::string addr = nvram_nget("%s_%s_ipaddr", bss, prefix);
    if (!sv_valid_ipaddr(addr)) {
        vl_loginfo("hostapd", "%s_%s_ipaddr is no address, that server is left out", bss, prefix);
        return;
    }
    // The address must come first: hostapd applies the port and secret lines to the server address
    // most recently read. That is also why a bad address drops all three lines, as a leftover port
    // or secret would land on the previous server.
    f.add(vl_sprintf("%s_server_addr=", kind) + addr);
    hostapd_number_line(f, vl_sprintf("%s_server_port", kind), nvram_nget("%s_%s_port", bss, prefix),
                        vl_sprintf("%s_%s_port", bss, prefix).c_str());
    f.line(vl_sprintf("%s_server_shared_secret", kind), nvram_nget("%s_%s_key", bss, prefix),
           vl_sprintf("%s_%s_key", bss, prefix).c_str());
}

// Picks the first that applies: the configured local address, the LAN address if there is no WAN,
// the WAN address, and the LAN address again while the WAN has none yet. The result may still be
// no valid address, so the caller checks it.
std::string own_address(const char *bss) {
    const std::string local = nvram_default_get(key(bss, "local_ip").c_str(), "0.0.0.0");
    if (local != "0.0.0.0") return local;
    if (wan_type().disabled) return nvram_safe_get("lan_ipaddr");
    const std::string wan = get_wan_ipaddr();
    return wan.empty() ? nvram_safe_get("lan_ipaddr") : wan;
}

}  // namespace

// Only radios 0 and 1 have a security LED here; for other instances nothing happens.
void hostapd_security_led(const char *bss) {
    const int radio = get_wl_instance(bss);
    if (radio == 0) led_control(SECURITY_LED_RADIO0, LED_ON);
    if (radio == 1) led_control(SECURITY_LED_RADIO1, LED_ON);
}

// A BSS that is not bridged gets no line. The name is checked before it is written, since it goes
// into the file as it stands.
void hostapd_bridge_line(ConfFile &f, const char *bss) {
    if (!nvram_nmatch("1", "%s_bridged", bss)) return;
    const std::string br = getBridge(bss);
    if (valid_ifname(br)) f.add("bridge=" + br);
    else vl_loginfo("hostapd", "bridge of %s is no interface name, left out", bss);
}

void hostapd_logger_lines(ConfFile &f, const char *bss) {
    f.add("logger_syslog=-1");
    const std::string debug = nvram_nget("%s_wpa_debug", bss);
    // hostapd logs more the lower the level, so the setting does not map straight through: 3 gives
    // level 0, the most verbose. Any other value writes no level line and leaves hostapd's
    // default.
    if (debug == "1") f.add("logger_syslog_level=1");
    else if (debug == "2") f.add("logger_syslog_level=2");
    else if (debug == "3") f.add("logger_syslog_level=0");
    f.add("logger_stdout=-1").add("logger_stdout_level=2");
}

void hostapd_wep_keys(ConfFile &f, const char *bss) {
    const std::string mode = nvram_nget("%s_authmode", bss);
    // auth_algs is a bit field: 1 is open system, 2 is shared key, and "auto" allows both with 3.
    // An unknown mode falls back to open.
    f.add(mode == "shared" ? "auth_algs=2" : mode == "auto" ? "auth_algs=3" : "auth_algs=1");
    // Settings count keys from 1 and hostapd from 0, so `<bss>_key1` becomes wep_key0. Empty slots
    // are skipped without renumbering the others.
    for (int i = 1; i <= 4; ++i) {
        const std::string k = nvram_nget("%s_key%d", bss, i);
        if (k.empty()) continue;
        if (valid_wep_key(k)) f.add(vl_sprintf("wep_key%d=", i - 1) + k);
        else vl_loginfo("hostapd", "%s_key%d is no WEP key hostapd accepts, left out", bss, i);
    }
    int index = nvram_ngeti("%s_key", bss);
    if (index < 1 || index > 4) {
        // hostapd refuses the whole file for an index outside the four keys.
        vl_loginfo("hostapd", "%s_key names no key of 1 to 4, the first key is the default", bss);
        index = 1;
    }
    // The same shift applies here: a setting of 3 writes wep_default_key=2.
    f.add(vl_sprintf("wep_default_key=%d", index - 1));
}

// Writes the 802.1X part for a BSS that uses RADIUS without a WPA section. The servers' order
// counts, because hostapd takes the first authentication server as primary and later ones as
// backups.
void hostapd_radius_lines(ConfFile &f, const char *bss) {
    f.add("ieee8021x=1");
    const std::string local = nvram_default_get(key(bss, "local_ip").c_str(), "0.0.0.0");
    const std::string own = own_address(bss);
    // The client address is written only when one was configured, as it binds the requests to that
    // address; own_ip_addr can also be one that own_address found.
    if (local != "0.0.0.0" && sv_valid_ipaddr(local)) f.add("radius_client_addr=" + local);
    if (sv_valid_ipaddr(own)) f.add("own_ip_addr=" + own);
    else vl_loginfo("hostapd", "no own address for the RADIUS requests of %s", bss);
    f.add("eap_server=0").add("auth_algs=1");
    // Seconds until hostapd tries the primary server again after moving to a backup.
    hostapd_number_line(f, "radius_retry_primary_interval", nvram_default_get(key(bss, "radius_retry").c_str(), "600"),
                        key(bss, "radius_retry").c_str());
    f.raw(hostapd_eap_get_types());
    server_lines(f, "auth", bss, "radius");
    const std::string second = nvram_nget("%s_radius2_ipaddr", bss);
    if (!second.empty() && second != "0.0.0.0" && *nvram_nget("%s_radius2_port", bss))
        server_lines(f, "auth", bss, "radius2");
    if (nvram_nmatch("1", "%s_acct", bss)) server_lines(f, "acct", bss, "acct");
}
