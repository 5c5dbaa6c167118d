// "/tmp/<if>_wpa_supplicant.conf" of a mac80211 station, mesh point or
// ad-hoc cell: one network block for WPA-Personal, WEP or an open network,
// one block per EAP method for WPA-Enterprise; replaced whole, mode 0600.
#include <string>
#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/wireless/radios.h"
#include "wireless/hostapd_sections.h"
#include "wireless/station.h"
#include "wireless/supplicant_lines.h"

namespace {

constexpr const char *STATION_CRYPTO_MODULES = "crypto_hash crypto_null aead ctr ccm cmac";

// Net modes that keep each standard on.
constexpr std::string_view VHT_MODES[] = {"ac-only", "acn-mixed", "ax-only", "xacn-mixed", "mixed", "axg-only"};
// The list above without "axg-only": in that mode a WEP or open network gets disable_vht=1 where a
// WPA-Personal one does not.
constexpr std::string_view VHT_MODES_OPEN[] = {"ac-only", "acn-mixed", "ax-only", "xacn-mixed", "mixed"};
constexpr std::string_view HE_MODES[] = {"ax-only", "xacn-mixed", "mixed", "axg-only"};
constexpr std::string_view HT_MODES[] = {"n-only",  "n2-only", "ac-only", "acn-mixed", "xacn-mixed", "ax-only",
                                         "n5-only", "na-only", "ng-only", "mixed",     "axg-only"};

// True below 40 MHz, the counterpart of the "width >= 40" test in write_fixed_freq. 80+80 is coded
// as 8080 and so counts as wide.
bool narrow(const char *ifname) { return hostapd_width(ifname) <= 39; }

// What the station of a WPA-Personal network leaves off.
void personal_standards(ConfFile &f, const char *ifname) {
    const std::string m = supplicant_setting(ifname, "net_mode");
    const bool ax = has_ax(ifname);
    // Each standard stays on unless a line turns it off, so a net mode missing from the lists, an
    // empty one included, ends with VHT and HT both disabled.
    if (!hostapd_one_of(m, VHT_MODES)) {
        f.add("\tdisable_vht=1");
        if (ax) f.add("\tdisable_he=1");
    }
    if (ax && !hostapd_one_of(m, HE_MODES)) f.add("\tdisable_he=1");
    // The smps line goes with HT and is written only where HT stays on; without a setting it is
    // smps=0.
    if (!hostapd_one_of(m, HT_MODES)) f.add("\tdisable_ht=1");
    else f.add(vl_sprintf("\tsmps=%d", nvram_default_geti(vl_sprintf("%s_smps", ifname).c_str(), 0)));
    if (narrow(ifname)) f.add("\tdisable_ht40=1");
    supplicant_sgi_line(f, ifname);
}

// ... and of a WEP or open network.
void open_standards(ConfFile &f, const char *ifname) {
    const std::string m = supplicant_setting(ifname, "net_mode");
    if (!hostapd_one_of(m, VHT_MODES_OPEN)) f.add("\tdisable_vht=1");
    // Here the 40 MHz line depends on HT being on, while personal_standards writes it for any
    // narrow width.
    if (!hostapd_one_of(m, HT_MODES)) f.add("\tdisable_ht=1");
    else if (narrow(ifname)) f.add("\tdisable_ht40=1");
    supplicant_sgi_line(f, ifname);
}

// An ad-hoc cell takes 2 because it may have to be created, so there need be no scan result to
// choose from; a station takes 1 and lets wpa_supplicant scan and select. A mesh point gets no
// line.
void ap_scan_line(ConfFile &f, bool mesh, int adhoc) {
    if (!mesh) f.add(adhoc ? "ap_scan=2" : "ap_scan=1");
}

// Mesh and ad-hoc: the cell's frequency; a station: the access point.
void where_lines(ConfFile &f, const char *ifname, int adhoc, bool mesh) {
    // A mesh point or cell returns here without a bssid line from `<if>_bssid` and without
    // scan_ssid. For a station, scan_ssid=1 probes for the name directly, which finds access
    // points that hide it.
    if (mesh || adhoc) {
        write_fixed_freq(f, ifname, adhoc, mesh);
        return;
    }
    supplicant_bssid_line(f, ifname);
    f.add("\tscan_ssid=1");
}

// With mode "simple" and nothing else set the line is bgscan="simple:30:-45:300": short interval,
// signal threshold, long interval. "learn" on wlan0 adds :/tmp/wlan0_bgscan.db before the closing
// quote. Any other mode, or none, writes no line.
void bgscan_line(ConfFile &f, const char *ifname) {
    const std::string mode = supplicant_setting(ifname, "bgscan_mode");
    if (mode != "simple" && mode != "learn") return;
    // 0 (or no number) means the default.
    auto interval = [&](const char *name, int fallback) {
        const int v = nvram_ngeti("%s_bgscan_%s", ifname, name);
        return v ? v : fallback;
    };
    std::string line = vl_sprintf("\tbgscan=\"%s:%d:%d:%d", mode.c_str(), interval("short_int", 30),
                                  interval("threshold", -45), interval("long_int", 300));
    if (mode == "learn") line += vl_sprintf(":/tmp/%s_bgscan.db", ifname);
    f.add(line + "\"");
}

// The global lines must all come before "network={", since wpa_supplicant reads whatever follows
// it, up to the closing brace, as fields of that network.
void personal_file(ConfFile &f, const char *ifname, int adhoc, bool mesh) {
    hostapd_security_led(ifname);
    ap_scan_line(f, mesh, adhoc);
    f.add("ctrl_interface=/var/run/wpa_supplicant").add("fast_reauth=1");
    supplicant_eapol_line(f, ifname);
    f.add("network={");
    personal_standards(f, ifname);
    // Keep the returned name, not the setting: it may have been cut to length, and
    // supplicant_psk_line must derive the key from the name that stands in the file.
    const std::string ssid = supplicant_ssid_line(f, ifname, nullptr);
    where_lines(f, ifname, adhoc, mesh);
    bgscan_line(f, ifname);
    // A mesh point takes no WPA-PSK: its secured form is SAE.
    f.add(mesh ? "\tkey_mgmt=SAE" : "\tkey_mgmt=WPA-PSK ");
    supplicant_cipher_lines(f, ifname, mesh);
    supplicant_proto_line(f, ifname);
    supplicant_psk_line(f, ifname, ssid, mesh);
    f.add("}");
}

// Takes neither adhoc nor mesh: the header fixes ap_scan=1 and every block is a station's. The
// null name selects `<if>_ssid`, and the 1 lets each block carry the short guard interval line.
void enterprise_file(ConfFile &f, const char *ifname) {
    hostapd_security_led(ifname);
    supplicant_wpa_header(f, ifname);
    write_eap_networks(f, ifname, nullptr, 1);
}

// Serves two kinds: both use key_mgmt=NONE, and wep adds the keys and the security LED.
void open_file(ConfFile &f, const char *ifname, int adhoc, bool mesh, bool wep) {
    if (wep) hostapd_security_led(ifname);
    f.add("ctrl_interface=/var/run/wpa_supplicant");
    ap_scan_line(f, mesh, adhoc);
    f.add("network={");
    open_standards(f, ifname);
    supplicant_ssid_line(f, ifname, nullptr);
    where_lines(f, ifname, adhoc, mesh);
    f.add("\tkey_mgmt=NONE");
    if (wep) supplicant_wep_lines(f, ifname);
    f.add("}");
}

}  // namespace

void write_supplicant_conf(const char *ifname, int adhoc) {
    // The name becomes file names: nothing that leaves /tmp.
    if (!valid_ifname(ifname)) {
        vl_loginfo("wpa_supplicant", "interface name %s is not usable, no station written", ifname);
        return;
    }
    const bool mesh = nvram_nmatch("mesh", "%s_mode", ifname);
    // Each of the two words found in the list is also stored as a setting of its own, so "psk2"
    // sets `<if>_psk2` to 1. This happens before any line is built.
    for (const char *word : {"psk", "psk2"})
        if (supplicant_akm_has(ifname, word)) nvram_nset("1", "%s_%s", ifname, word);
    insmod(STATION_CRYPTO_MODULES);

    // The text is gathered in memory and reaches the disk only in write_station_file. STATION_NONE
    // returns before that, so a file from an earlier call stays as it was.
    ConfFile f = supplicant_file();
    switch (supplicant_kind(ifname)) {
    case STATION_PERSONAL: personal_file(f, ifname, adhoc, mesh); break;
    case STATION_ENTERPRISE: enterprise_file(f, ifname); break;
    case STATION_OPEN: open_file(f, ifname, adhoc, mesh, false); break;
    case STATION_WEP: open_file(f, ifname, adhoc, mesh, true); break;
    case STATION_NONE: return;
    }
    write_station_file(ifname, f);
}
