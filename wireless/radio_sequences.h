// The steps of configure_wifi that have files of their own.
#pragma once

// One mac80211 radio: its per-radio set-up, daemons, bridging and addressing,
// WDS peers, power and driver tunables (mac80211_radio.cpp).
void configure_mac80211_radio(int n);
// One radio of the legacy driver (legacy_radio.cpp). maxvaps is the running
// maximum of virtual interfaces over the radios configured so far.
void configure_legacy_radio(int n, int &maxvaps);
// The optional second bridge br1 and the WDS links of every radio
// (second_bridge.cpp).
void setup_second_bridges(int count);
void setup_wds_links(int count);
