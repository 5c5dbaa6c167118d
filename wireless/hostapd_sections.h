// The pieces of the hostapd file, shared by the files of wireless/ that
// write it (access_point.h is what other folders call).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "wireless/hostapd_values.h"

// What the radio section settled, for the BSS sections after it.
struct HostapdRadioPlan {
    int width = 20;       // 5, 10, 20, 40, 80, 160, or 8080 for 80+80
    int freq = 0;         // MHz
    int direction = 0;    // where the wide channel's centre lies: +1 above, -1 below
    int index = 6;        // distance to that centre in 5 MHz steps
    int seg1 = 0;         // centre of the second 80 MHz segment
    std::string vht_caps;
};

// True when value is one of words.
bool hostapd_one_of(std::string_view value, std::initializer_list<std::string_view> words);
template <size_t N>
bool hostapd_one_of(std::string_view value, const std::string_view (&words)[N]) {
    for (std::string_view w : words)
        if (value == w) return true;
    return false;
}
// The channel width of `<radio>_channelbw` as above.
int hostapd_width(const char *radio);

// The radio section; placeholder: a repeater's access point, whose channel
// the station link decides.
HostapdRadioPlan hostapd_radio_section(ConfFile &f, const char *radio, bool placeholder);
// The channel and the wide channel's place (step of the radio section).
void hostapd_choose_channel(HostapdRadioPlan &plan, const char *radio, bool placeholder, std::string &ht40_word);
// "<prefix>chwidth=..." and the centre lines of the plan's width, prefix
// "vht_oper_" or "he_oper_".
void hostapd_oper_lines(ConfFile &f, const char *prefix, const HostapdRadioPlan &plan);
// The 802.11ax lines; two_ghz writes "ieee80211ax=1" after the beamformer lines.
void hostapd_he_lines(ConfFile &f, const char *radio, bool two_ghz);

// The BSS section of bss (position 0: the radio's own access point).
void hostapd_bss_section(ConfFile &f, const char *radio, const char *bss, int position, bool new_file,
                         const HostapdRadioPlan &plan);
// The BSSID of bss, stored as `<bss>_hwaddr`; "" when the radio has no address.
std::string hostapd_bssid(const char *radio, const char *bss, int position);

// "bridge=<its bridge>" when `<bss>_bridged` is "1".
void hostapd_bridge_line(ConfFile &f, const char *bss);
// Security LED of the BSS's radio (17 for radio 0, 18 for radio 1) on.
void hostapd_security_led(const char *bss);
// "logger_syslog=-1", the level of `<bss>_wpa_debug`, the stdout logger.
void hostapd_logger_lines(ConfFile &f, const char *bss);
// auth_algs, the WEP keys hostapd accepts, and the default key.
void hostapd_wep_keys(ConfFile &f, const char *bss);
// 802.1X through RADIUS: own address, servers, accounting.
void hostapd_radius_lines(ConfFile &f, const char *bss);
