// The configured bridge values, from the settings.
//
// `bridges` entries: name>stp>priority>mtu>forward delay>max age ("Off" in the
// stp field turns spanning tree off). "br0" without an entry there follows
// `lan_stp` ("0" = "Off"). `bridgesif` entries: bridge>interface>...
#pragma once

#include <optional>
#include <string>

// The `bridges` entry of bridge br, when there is one.
std::optional<std::string> bridges_entry(const char *br);

std::string getBridgeSTPType(const char *br);  // "Off", or the configured mode text ("STP" by default)
int getBridgeSTP(const char *br);              // 1 when the mode is not "Off"
int getBridgeMaxAge(const char *br);           // seconds, default 20
int getBridgeForwardDelay(const char *br);     // seconds, default 15

// The bridge the settings assign ifname to: the first `bridgesif` entry for
// it, else `lan_ifname` ("br0" when that is empty).
std::string getBridge(const char *ifname);
