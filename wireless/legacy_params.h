// The legacy Atheros driver's parameters: driver-wide values under
// "/proc/sys/dev/wifi<n>/", per-interface ones through iwpriv and iwconfig.
#pragma once

#include <string>

// Writes value in decimal to "/proc/sys/dev/<parent>/<name>".
void set_wifi_proc(const std::string &parent, const char *name, long value);
// ("iwpriv", TARGET, NAME, VALUE).
void iwpriv(const std::string &target, const char *name, const std::string &value);

// The operating mode words of `<radio>_net_mode` and its width, set on target.
void set_legacy_netmode(const std::string &radio, const std::string &target);
// The channels the interface scans, from `<if>_scanlist`.
void set_legacy_scanlist(const std::string &ifname);
// The rate limits of `<radio>_minrate` and `<radio>_maxrate`, set on target;
// a minimum the channel width cannot carry is reset to 0.
void set_legacy_rates(const std::string &radio, const std::string &target);
// The interface's MAC filter from `<if>_macmode` and `<if>_maclist`.
void set_legacy_macfilter(const std::string &ifname);
// RTS threshold and protection mode.
void set_legacy_rts(const std::string &ifname);

// The channel of non-station interfaces: `wlan<n>_channel` in MHz, or "0"
// for the driver's own choice.
void set_legacy_frequency(const std::string &radio, const std::string &target);
// Station inactivity: "inact_tick" and "inact" of the interface.
void set_legacy_inactivity(const std::string &ifname);
// Modes in which a legacy interface is a client.
bool is_legacy_station_mode(const std::string &mode);
