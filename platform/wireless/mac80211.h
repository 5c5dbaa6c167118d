// Which driver family runs a radio interface.
#pragma once

// True when a mac80211 driver runs the interface: the kernel links such an
// interface to its wireless device ("/sys/class/net/<if>/phy80211").
bool is_mac80211(const char *ifname);
