// The daemons of a mac80211 radio: hostapd for its access points,
// wpa_supplicant for its station, mesh or repeater side.
#pragma once

#include <string>

// Starts what the radio's mode M asks for: hostapd for every mode that is no
// station mode; for a station mode wpa_supplicant, beside hostapd when one of
// the radio's virtual interfaces is an access point (a repeater).
void start_radio_daemons(const char *ifname, const std::string &mode);
// wpa_supplicant for a mesh virtual interface (no pid file), with the
// radio's debug word.
void start_mesh_vif_supplicant(const char *vif, const char *debug);
