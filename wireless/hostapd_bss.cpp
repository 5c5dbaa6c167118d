// One BSS section of the hostapd file.
#include <cstdio>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"
#include "platform/wireless/radios.h"
#include "wireless/access_point.h"
#include "wireless/hostapd_sections.h"

namespace {

// Key-management words that select the WPA section.
constexpr std::string_view WPA_SECTION_WORDS[] = {
    "psk2", "psk", "psk3", "wpa", "wpa2", "wpa3", "owe", "wpa3-128", "wpa3-192", "wpa2-sha256", "wpa2-sha384",
    "psk2-sha256"};

std::string key(const char *bss, const char *name) { return vl_sprintf("%s_%s", bss, name); }
std::string value(const char *bss, const char *name, const char *def) {
    return nvram_default_get(key(bss, name).c_str(), def);
}

// 256-QAM on 2.4 GHz ("turbo QAM") for this BSS.
bool turbo_qam(const char *radio, const char *bss, int width) {
    // The switch is read from the radio, so all its BSSs share it, while the band and 256-QAM
    // checks use the BSS. At 80 or wider it applies only to a superchannel radio.
    return has_qam256(bss) && has_2ghz(bss) && (width < 80 || is_superchannel(radio)) &&
           nvram_nmatch("1", "%s_turbo_qam", radio);
}

// Puts the VHT capabilities and operating channel from the radio's plan into the file, so the plan
// must be complete before a section is written.
void turbo_qam_lines(ConfFile &f, const HostapdRadioPlan &plan) {
    f.add("vht_capab=" + plan.vht_caps).add("ieee80211ac=1");
    hostapd_oper_lines(f, "vht_oper_", plan);
}

// At most one kind of security is written, in a fixed order of precedence: WEP, then WPA, then
// plain RADIUS. An akm that has both "radius" and a WPA word therefore gets only the WPA section.
void security_lines(ConfFile &f, const char *bss, bool primary) {
    const std::string akm = nvram_nget("%s_akm", bss);
    if (strhas(akm, "wep")) {
        hostapd_security_led(bss);
        hostapd_logger_lines(f, bss);
        hostapd_wep_keys(f, bss);
        return;
    }
    // Compares the whole setting, unlike the word searches around it.
    if (akm == "disabled") return;
    for (std::string_view word : WPA_SECTION_WORDS) {
        if (strhas(akm, word)) {
            write_wpa_section(f, bss, primary);
            // Leaves after the first match, so "psk2 psk3" produces one section and not two;
            // write_wpa_section is given the BSS and not the word that matched.
            return;
        }
    }
    if (strhas(akm, "radius")) hostapd_radius_lines(f, bss);
}

// The default of -128 for both signal limits lies below any signal a station would really have, so
// nobody is turned away until a limit is set.
void admission_lines(ConfFile &f, const char *bss) {
    hostapd_number_line(f, "signal_connect", value(bss, "connect", "-128"), key(bss, "connect").c_str());
    hostapd_number_line(f, "signal_stay", value(bss, "stay", "-128"), key(bss, "stay").c_str());
    hostapd_number_line(f, "signal_poll_time", value(bss, "poll_time", "10"), key(bss, "poll_time").c_str());
    hostapd_number_line(f, "signal_strikes", value(bss, "strikes", "3"), key(bss, "strikes").c_str());
}

}  // namespace

// position is 0 for the radio's own access point and counts its virtual ones from 1; it decides
// the preamble line and the derived BSSID. Each option is written from its stored setting or a
// default, and the BSS's own extra lines close the section.
void hostapd_bss_section(ConfFile &f, const char *radio, const char *bss, int position, bool new_file,
                         const HostapdRadioPlan &plan) {
    f.add(nvram_nmatch("1", "%s_m2u", bss) ? "multicast_to_unicast=1" : "multicast_to_unicast=0");
    const bool turbo = turbo_qam(radio, bss, plan.width);
    // The VHT lines describe the radio and not a BSS, so only the section that opens the file
    // carries them; vendor_vht below follows for each BSS.
    if (new_file && turbo) turbo_qam_lines(f, plan);
    f.add("no_country_ie=1");
    if (turbo) f.add("vendor_vht=1");
    if (position == 0) hostapd_number_line(f, "preamble", value(bss, "preamble", "1"), key(bss, "preamble").c_str());
    hostapd_number_line(f, "disassoc_low_ack", value(bss, "d_lowack", "1"), key(bss, "d_lowack").c_str());
    const std::string mode = nvram_nget("%s_mode", bss);
    // "apup" gets both lines, since it also needs four-address stations.
    if (mode == "wdsap" || mode == "apup") f.add("wds_sta=1");
    if (mode == "apup") f.add("apup=1");
    hostapd_number_line(f, "wmm_enabled", value(bss, "wmm", "1"), key(bss, "wmm").c_str());
    if (has_uapsd(bss))
        hostapd_number_line(f, "uapsd_advertisement_enabled", value(bss, "uapsd", "0"), key(bss, "uapsd").c_str());

    // This call also stores the address in `<bss>_hwaddr`. When it returns nothing, the bssid line
    // is left out.
    const std::string bssid = hostapd_bssid(radio, bss, position);
    if (!bssid.empty()) {
        f.add("bssid=" + bssid);
        fprintf(stderr, "setup %s %s\n", bss, bssid.c_str());
    }
    setMacFilter(f, bss);
    if (nvram_nmatch("1", "%s_ap_isolate", bss)) f.add("ap_isolate=1");
    f.add(nvram_nmatch("1", "%s_closed", bss) ? "ignore_broadcast_ssid=1" : "ignore_broadcast_ssid=0");
    hostapd_number_line(f, "max_num_sta", value(bss, "maxassoc", "256"), key(bss, "maxassoc").c_str());
    hostapd_number_line(f, "dtim_period", value(bss, "dtim", "2"), key(bss, "dtim").c_str());
    hostapd_ssid_line(f, value(bss, "ssid", "velmar"), key(bss, "ssid").c_str());
    hostapd_bridge_line(f, bss);
    security_lines(f, bss, new_file);
    admission_lines(f, bss);
    // RTS is off by default, and then no threshold is written at all; 500 applies only once it is
    // switched on without a value.
    if (nvram_default_match(key(bss, "rts").c_str(), "1", "0"))
        hostapd_number_line(f, "rts_threshold", value(bss, "rtsvalue", "500"), key(bss, "rtsvalue").c_str());
    // The free-form lines come last, so they can override a single-valued option written above.
    // The empty lines keep them apart from the next section even if the text lacks a final
    // newline.
    f.add("").raw(nvram_nget("%s_config", bss)).add("");
}
