// The per-radio mac80211 set-up (configure_single.cpp) and the small mac80211
// operations it and the configuration driver use (mac80211_ops.cpp,
// mesh_params.cpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

// Prepares mac80211 radio n before its daemons start: base interface by
// mode, antennas, distance, power saving, RTS, frame compression, ad-hoc and
// mesh channels, mesh and station-side virtual interfaces, and the access
// point and station files.
void configure_single_ath9k(int n);

// RTS threshold of the interface from `<if>_rts` and `<if>_rtsvalue`.
void setRTS(const char *ifname);
// The channel width in MHz of `<if>_channelbw` (2040 counts as 40, "80+80"
// is 8080, anything unknown 20).
int channel_width(const char *ifname);
// "NOHT", "HT20", "HT40+", "HT40-", "80MHz", "160MHz" or "80+80MHz".
const char *gethtmode(const char *ifname);
// The words after a channel in `iw ... set freq` and `ibss join`: the
// channel, the HT mode, and for wide channels the centre (and 5775 for the
// second segment of 80+80 MHz). nullopt (logged) when `<if>_channel` is no
// number.
std::optional<std::vector<std::string>> channel_words(const char *ifname);
// Frame compression of the interface from `<if>_fc` and `<if>_fc_th`.
void set_frame_compression(const char *ifname);
// The interface's hardware address in upper case; nullopt when the radio
// has none to tell.
std::optional<std::string> get_iface_mac(const char *ifname);

// One mesh parameter from `<if>_<name>` (or def), and all of them in order.
void set_mesh_param(const char *ifname, const char *name, const char *def);
void set_mesh_params(const char *ifname);
