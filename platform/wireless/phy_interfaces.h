// The network interfaces of a radio's PHY.
#pragma once

#include <string>
#include <vector>

// The network interfaces of PHY phy ("phy0"), or of every PHY when phy is
// null: with kernel PHYs those the kernel lists for the PHY's device; with
// radios of the board description the existing interfaces named after the
// radio ("wlan<n>" and "wlan<n>.<anything>", n the radio of that PHY). Empty
// for a name that is no PHY's.
std::vector<std::string> mac80211_phy_interfaces(const char *phy);
