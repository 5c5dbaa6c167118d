// Stations: the wpa_supplicant configuration of an interface that works as a
// client (station, WDS station, client bridge), as a mesh point or in an
// ad-hoc cell, and the legacy driver's station start.
//
// The per-radio set-up calls write_supplicant_conf; the configuration driver
// starts wpa_supplicant on "/tmp/<if>_wpa_supplicant.conf".
#pragma once

#include "platform/utils/conf_writer.h"

// Writes "/tmp/<if>_wpa_supplicant.conf" (mode 0600) for a mac80211
// interface; adhoc is 1 for an ad-hoc cell. A key-management list outside
// the known forms writes no file.
void write_supplicant_conf(const char *ifname, int adhoc);
// Legacy driver: writes the file and starts wpa_supplicant; ssid (or null)
// overrides `<if>_ssid`.
void setup_legacy_station(const char *ifname, const char *ssid);

// One network block per EAP method of `<if>_akm` (TLS, PEAP, TTLS, LEAP);
// ssid null: `<if>_ssid`; sgi 1 adds the short guard interval line.
void write_eap_networks(ConfFile &f, const char *ifname, const char *ssid, int sgi);
// The EAP block's cipher and key-management lines.
void write_eap_keymgmt(ConfFile &f, const char *ifname);
// The mode and fixed frequency lines of a mesh point or an ad-hoc cell.
void write_fixed_freq(ConfFile &f, const char *ifname, int adhoc, int mesh);
