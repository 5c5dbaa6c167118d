// Peers associated with an interface, with their signal, and the noise the
// radio hears.
#pragma once

#include <vector>

#include "platform/utils/mac.h"

// The associated peers of ifname; empty when none (or no such interface).
std::vector<EtherAddr> getassoclist(const char *ifname);

enum WifiInfoField { WIFI_INFO_SIGNAL = 1, WIFI_INFO_NOISE = 2 };
// WIFI_INFO_SIGNAL: the peer's signal in dBm; WIFI_INFO_NOISE: the noise on
// the radio's channel in dBm. 0 when the peer is not associated.
int getWifiInfo(const char *ifname, const EtherAddr &mac, int field);
