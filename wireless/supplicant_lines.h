// The pieces of the wpa_supplicant files, shared by the files of wireless/
// that write them (station.h is what other folders call).
#pragma once

#include <string>
#include <string_view>

#include "platform/utils/conf_writer.h"

// A new wpa_supplicant file: cut values are logged under "wpa_supplicant".
inline ConfFile supplicant_file() { return ConfFile{"wpa_supplicant", wpa_supplicant_line}; }

// What `<if>_akm` (default "disabled") asks of the station: a personal word
// ("psk", "psk2") comes first, then an EAP method ("leap", "peap", "tls",
// "ttls"); "disabled" and "wep" must stand alone; anything else is none.
enum StationKind { STATION_PERSONAL, STATION_ENTERPRISE, STATION_OPEN, STATION_WEP, STATION_NONE };
StationKind supplicant_kind(const char *ifname);
// Appends `<if>_supplicantext` and replaces "/tmp/<if>_wpa_supplicant.conf"
// with the file (mode 0600: it holds keys); returns the path.
std::string write_station_file(const char *ifname, ConfFile &f);
// The global lines of a WPA file: control socket, ap_scan=1, fast
// re-authentication, EAPOL version.
void supplicant_wpa_header(ConfFile &f, const char *ifname);

// The value of the setting "<if>_<name>".
std::string supplicant_setting(const char *ifname, const char *name);
// The word is in the blank-separated list `<if>_akm`.
bool supplicant_akm_has(const char *ifname, const char *word);

// "eapol_version=N" from `<if>_eapol_version` (default 1).
void supplicant_eapol_line(ConfFile &f, const char *ifname);
// "\tdisable_sgi=1" for a mac80211 interface whose `<if>_shortgi` is 0.
void supplicant_sgi_line(ConfFile &f, const char *ifname);
// The network name line (ssid, or `<if>_ssid` when null), cut to the 32
// bytes 802.11 carries; returns the name as written.
std::string supplicant_ssid_line(ConfFile &f, const char *ifname, const char *ssid);
// "\tbssid=..." for a fixed access point in `<if>_bssid`.
void supplicant_bssid_line(ConfFile &f, const char *ifname);
// The pairwise and group cipher lines; mesh keeps TKIP out of the group.
void supplicant_cipher_lines(ConfFile &f, const char *ifname, bool mesh);
// "\tproto=..." for the personal words of `<if>_akm`.
void supplicant_proto_line(ConfFile &f, const char *ifname);
// The key of `<if>_wpa_psk` for the network ssid (sae: a mesh point's
// password), or nothing with a log line when wpa_supplicant would refuse it.
void supplicant_psk_line(ConfFile &f, const char *ifname, std::string_view ssid, bool sae);
// The WEP lines: auth_alg, the keys wpa_supplicant accepts, the key index.
void supplicant_wep_lines(ConfFile &f, const char *ifname);
