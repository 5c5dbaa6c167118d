// Access points: the hostapd configuration of a radio and its virtual access
// points, hostapd's start, and the legacy driver's access-point security.
//
// Called by the per-radio set-up and the configuration driver; the station
// writer shares build_cipher_lists.
#pragma once

#include <array>
#include <string>

#include "wireless/hostapd_values.h"

// Writes "/tmp/<radio>_hostap.conf" (mode 0600): first 1 with position 0
// starts the file with the radio section and the radio's own access point;
// first 1 with position p > 0 starts it with the virtual interface
// "<radio>.<p>" (a repeater's access point); first 0 appends "<radio>.<p>".
// A BSS whose key management is exactly "8021X" writes nothing.
void write_hostapd_conf(const char *radio, int first, int position);
// The WPA lines of BSS bss; primary is 1 for the first BSS of its file.
void write_wpa_section(ConfFile &f, const char *bss, int primary);
// Appends the cipher words of the BSS's cipher settings to pairwise and, when
// group is given, the group candidates to it (no word twice); no_tkip keeps
// TKIP out of the group list.
void build_cipher_lists(const char *bss, std::string &pairwise, std::string *group, bool no_tkip);
// The MAC filter lines of bss, and its list file "/tmp/<bss>_deny" or
// "/tmp/<bss>_accept".
void setMacFilter(ConfFile &f, const char *bss);
// Stops the hostapd of the pid file "/var/run/<if>_hostapd.pid" (only when
// that pid is a hostapd) and starts a new one on conf.
void launch_hostapd(const char *conf, const char *ifname);
// Legacy driver: writes and starts hostapd for a WEP or WPA access point, or
// starts the RADIUS MAC authentication daemon, or switches keys off.
void setup_legacy_ap_security(const char *ifname);
// 1 when the radio may use channels beyond its regulatory domain: it offers
// them, `<radio>_regulatory` is "0" and `<radio>_fwtype` is "velmar".
int is_superchannel(const char *radio);
// Six colon-separated hex bytes into mac; 0, or -1 for anything else.
int parse_mac(const char *text, std::array<unsigned char, 6> &mac);
