// Access-point security on the legacy driver: a small hostapd file for WEP
// or WPA, or the RADIUS MAC authentication daemon, or keys off.
#include <string>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/utils/volatile_file.h"
#include "wireless/access_point.h"
#include "wireless/hostapd_sections.h"

namespace {

constexpr std::string_view LEGACY_WPA_WORDS[] = {
    "psk2", "psk2-sha256", "psk", "psk3", "wpa", "wpa2", "wpa2-sha256", "wpa2-sha384", "wpa3", "wpa3-192", "wpa3-128"};

// wrt-radauth's option for `<if>_radmactype` 0, 1, 2 (3 and others: none).
constexpr const char *RADMAC_OPTIONS[] = {"-n1", "-n2", "-n3"};

bool any_word(const std::string &akm) {
    for (std::string_view w : LEGACY_WPA_WORDS)
        if (strhas(akm, w)) return true;
    return false;
}

// The file has to be in place before the launch, since hostapd is started with its path as an
// argument.
void write_and_launch(const char *ifname, const ConfFile &f) {
    const std::string path = vl_sprintf("/tmp/%s_hostap.conf", ifname);
    write_volatile_file(path.c_str(), f.text, 0600);
    launch_hostapd(path.c_str(), ifname);
}

// WEP writes its own fixed logger lines instead of calling hostapd_logger_lines, so <if>_wpa_debug
// does not change the log level in the file.
void wep_access_point(const char *ifname) {
    hostapd_security_led(ifname);
    ConfFile f = hostapd_file();
    f.add(std::string("interface=") + ifname);
    hostapd_bridge_line(f, ifname);
    f.add("driver=madwifi").add("logger_syslog=-1").add("logger_syslog_level=2");
    f.add("logger_stdout=-1").add("logger_stdout_level=2").add("debug=0");
    hostapd_wep_keys(f, ifname);
    write_and_launch(ifname, f);
}

void wpa_access_point(const char *ifname) {
    ConfFile f = hostapd_file();
    f.add(std::string("interface=") + ifname).add("driver=madwifi");
    // The 1 marks a primary interface: when the older crypto setting decides and is tkip,
    // ieee80211n=0 is written too.
    write_wpa_section(f, ifname, 1);
    // The user's own text comes last, after the generated lines, and is added without any check.
    f.add("").raw(nvram_nget("%s_config", ifname));
    write_and_launch(ifname, f);
}

// The daemon takes the shared secret on its command line: it has no other way.
void radius_mac_authentication(const char *ifname) {
    std::vector<std::string> argv = {"wrt-radauth"};
    const int type = nvram_default_geti(vl_sprintf("%s_radmactype", ifname).c_str(), 0);
    // The range check also guards the table index. An unset type counts as 0 and gives -n1.
    if (type >= 0 && type <= 2) argv.push_back(RADMAC_OPTIONS[type]);
    argv.insert(argv.end(), {ifname, nvram_nget("%s_radius_ipaddr", ifname), nvram_nget("%s_radius_port", ifname),
                             nvram_nget("%s_radius_key", ifname), "1", "1", "0"});
    // The pointers refer to the strings inside argv, so argv must be complete before this loop and
    // must outlive the call; adding to it later could move them. The null marks the end of the
    // list.
    std::vector<const char *> args;
    for (const std::string &a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    pid_t pid = 0;
    _evalpid(args.data(), nullptr, 0, &pid);
}

}  // namespace

// The order of the tests decides when several words are set: wep wins over the WPA words. 8021X
// and radius must be the whole setting to match, and 8021X returns before any module is loaded. A
// setting that matches nothing, including an empty one, turns the keys off.
void setup_legacy_ap_security(const char *ifname) {
    if (!valid_ifname(ifname)) {
        vl_loginfo("hostapd", "interface name %s is not usable, no access point security", ifname);
        return;
    }
    const std::string akm = nvram_nget("%s_akm", ifname);
    if (akm == "8021X") return;
    insmod("crypto_hash crypto_null aead ctr ccm cmac");
    if (strhas(akm, "wep")) wep_access_point(ifname);
    else if (any_word(akm)) wpa_access_point(ifname);
    else if (akm == "radius") radius_mac_authentication(ifname);
    else eval_va("iwconfig", ifname, "key", "off");
}
