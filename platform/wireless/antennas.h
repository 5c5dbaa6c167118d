// Antenna masks of a radio (bit n: antenna n).
#pragma once

#include <cstdint>

// The antennas the hardware has, for transmitting and receiving; 0 for a
// name that is no radio's.
uint32_t mac80211_get_avail_tx_antenna(const char *ifname);
uint32_t mac80211_get_avail_rx_antenna(const char *ifname);
// Uses the antennas of tx_mask and rx_mask (through `iw phy ... set
// antenna`); the command's exit status, -1 for a name that is no radio's.
int mac80211_set_antennas(const char *ifname, uint32_t tx_mask, uint32_t rx_mask);
