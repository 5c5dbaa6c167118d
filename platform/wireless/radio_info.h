// What the wireless layer knows of each radio, filled once per process from
// one of two sources: nl80211 when the kernel has wireless PHYs, otherwise the
// radio keys of the board description (README.md lists them).
//
// Shared by the files of platform/wireless only; callers use the public
// headers (radios.h, channels.h, capabilities.h, ...).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/utils/mac.h"

namespace wireless_internal {

// One channel the radio offers under the regulatory domain in force.
struct RadioChannel {
    int freq = 0;              // centre frequency in MHz
    bool no_ht40_minus = false;  // the regulatory rules forbid a secondary channel below
    bool no_ht40_plus = false;   // ... above
    bool no_80mhz = false;
    bool no_160mhz = false;
};

// One entry of the radio's channel survey (what the radio measured there).
struct SurveyEntry {
    int freq = 0;
    int noise = 0;          // dBm
    uint64_t active = 0;    // ms the radio listened on the channel
    uint64_t busy = 0;      // ms of it the channel was busy
    bool in_use = false;    // the channel the radio is on now
};

// An associated peer of one of the radio's interfaces.
struct Peer {
    EtherAddr mac{};
    int signal = 0;  // dBm
};

struct RadioInfo {
    int phy = -1;               // PHY index ("phy%d")
    std::string driver;         // kernel driver name; "legacy" for the old Atheros driver
    bool mac80211 = false;      // driven through nl80211 (every driver but the legacy one)
    bool band_2ghz = false;
    bool band_5ghz = false;
    std::vector<RadioChannel> channels;  // ascending frequency
    bool ht = false;            // 802.11n
    uint16_t ht_capa = 0;       // HT capability information field
    bool vht = false;           // 802.11ac
    uint32_t vht_capa = 0;      // VHT capability information field
    bool vht_2ghz = false;      // VHT rates (256-QAM) also on 2.4 GHz
    bool he = false;            // 802.11ax for access points
    uint32_t tx_antennas = 0;   // antenna masks the hardware has
    uint32_t rx_antennas = 0;
    bool static_smps = false;
    bool dynamic_smps = false;
    bool airtime_fairness = false;
    bool ap_uapsd = false;      // U-APSD for access points
    bool beacon_limit = false;  // virtual access points must share one beacon interval
    bool emp = false;           // an extended-power card (legacy driver power fix)
    std::optional<EtherAddr> mac;  // the radio's permanent address
    std::vector<SurveyEntry> survey;
    std::vector<Peer> peers;
};

// The radios, radio n at index n (radio n is interface "wlan<n>").
const std::vector<RadioInfo> &radios();
// Radio of an interface name ("wlan1", "wlan1.2" give radio 1); null when
// there is no such radio.
const RadioInfo *radio_of(const char *ifname);
// Reads the radios again on the next query (the regulatory domain or the
// drivers changed).
void forget_radios();

// The two sources.
bool kernel_has_phys();                      // /sys/class/ieee80211 lists a PHY
std::vector<RadioInfo> radios_from_nl80211();
std::vector<RadioInfo> radios_from_board();

// The usual channels of a band, for a radio that names none of its own.
std::vector<RadioChannel> standard_channels(bool band_2ghz, bool band_5ghz);

}  // namespace wireless_internal
