// Stations on the legacy driver: the wpa_supplicant file and its start
// (also the `supplicant` command).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/bridge_config.h"
#include "platform/utils/exec.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "wireless/daemon_pid_files.h"
#include "wireless/hostapd_sections.h"
#include "wireless/station.h"
#include "wireless/supplicant_lines.h"
#include "wireless/wireless.h"

namespace {

// wpa_supplicant's debug words for `<if>_wpa_debug` 1, 2 and 3.
constexpr const char *DEBUG_FLAGS[] = {"-Bds", "-Bdds", "-Bddds"};
// Modes whose station joins its bridge itself.
constexpr std::string_view BRIDGED_MODES[] = {"wdssta", "mesh", "wdssta_mtik"};

// Shared by the station kinds below. The configuration must already be on disk, since
// wpa_supplicant reads conf when it starts.
void start_supplicant(const char *ifname, const std::string &conf, const std::string &bridge) {
    std::vector<std::string> argv = {"wpa_supplicant", "-P", supplicant_pid_file(ifname)};
    // "-b" needs both a mode from BRIDGED_MODES and `<if>_bridged` set to "1". With an unusable
    // bridge name the station still starts, just without the option.
    if (hostapd_one_of(supplicant_setting(ifname, "mode"), BRIDGED_MODES) && nvram_nmatch("1", "%s_bridged", ifname)) {
        if (valid_ifname(bridge)) argv.insert(argv.end(), {"-b", bridge});
        else vl_loginfo("wpa_supplicant", "bridge of %s is no interface name, left out", ifname);
    }
    const int debug = nvram_ngeti("%s_wpa_debug", ifname);
    // Level 2 takes DEBUG_FLAGS[1], "-Bdds"; 0, 4 or a negative level gives plain "-B". Each
    // choice contains B, so the supplicant goes to the background and the caller is not held up.
    argv.push_back(debug >= 1 && debug <= 3 ? DEBUG_FLAGS[debug - 1] : "-B");
    argv.insert(argv.end(), {"-Dwext", std::string("-i") + ifname, "-c", conf});
    log_eval_argv(argv);
}

void personal_station(const char *ifname, const char *ssid) {
    hostapd_security_led(ifname);
    ConfFile f = supplicant_file();
    supplicant_wpa_header(f, ifname);
    f.add("network={");
    // The name written here is kept for supplicant_psk_line, because a WPA passphrase yields its
    // key only together with the SSID; the two lines must agree on it.
    const std::string name = supplicant_ssid_line(f, ifname, ssid);
    supplicant_bssid_line(f, ifname);
    f.add("\tscan_ssid=1").add("\tkey_mgmt=WPA-PSK ");
    supplicant_cipher_lines(f, ifname, false);
    supplicant_proto_line(f, ifname);
    supplicant_psk_line(f, ifname, name, false);
    f.add("}");
    start_supplicant(ifname, write_station_file(ifname, f), getBridge(ifname));
}

// Differs from the personal station in that write_eap_networks writes the network part and the
// bridge passed on is lan_ifname, not the one getBridge finds. hostroaming is set before the
// supplicant starts.
void enterprise_station(const char *ifname, const char *ssid) {
    hostapd_security_led(ifname);
    ConfFile f = supplicant_file();
    supplicant_wpa_header(f, ifname);
    write_eap_networks(f, ifname, ssid, 0);
    const std::string conf = write_station_file(ifname, f);
    eval_va("iwpriv", ifname, "hostroaming", "2");
    start_supplicant(ifname, conf, nvram_safe_get("lan_ifname"));
}

// Serves open and WEP networks, since key_mgmt is NONE for both and WEP merely adds its key lines.
// supplicant_wpa_header is not used here, so ctrl_interface and ap_scan are written directly.
void open_station(const char *ifname, const char *ssid, bool wep) {
    ConfFile f = supplicant_file();
    f.add("ctrl_interface=/var/run/wpa_supplicant").add("ap_scan=1").add("network={");
    supplicant_ssid_line(f, ifname, ssid);
    supplicant_bssid_line(f, ifname);
    f.add("\tscan_ssid=1").add("\tkey_mgmt=NONE");
    if (wep) supplicant_wep_lines(f, ifname);
    f.add("}");
    start_supplicant(ifname, write_station_file(ifname, f), getBridge(ifname));
}

}  // namespace

void setup_legacy_station(const char *ifname, const char *ssid) {
    // Checked before the name goes into nvram keys, file names and command arguments; a rejected
    // name is logged and nothing is started.
    if (!valid_ifname(ifname)) {
        vl_loginfo("wpa_supplicant", "interface name %s is not usable, no station started", ifname);
        return;
    }
    switch (supplicant_kind(ifname)) {
    case STATION_PERSONAL: personal_station(ifname, ssid); break;
    case STATION_ENTERPRISE: enterprise_station(ifname, ssid); break;
    case STATION_OPEN: open_station(ifname, ssid, false); break;
    case STATION_WEP: open_station(ifname, ssid, true); break;
    // No supplicant is started, and one already running is not stopped here.
    case STATION_NONE: break;
    }
}

// The SSID argument is optional and null without it. The exit status is 1 only for a missing
// interface; a name that setup_legacy_station rejects shows in the log and still returns 0.
int supplicant_main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s IF [SSID]\n", argv[0]);
        return 1;
    }
    setup_legacy_station(argv[1], argc > 2 ? argv[2] : nullptr);
    return 0;
}
