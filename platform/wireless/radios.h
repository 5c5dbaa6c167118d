// Radio inventory and capability tests.
//
// Radio n is the network interface "wlan<n>"; its virtual interfaces
// "wlan<n>.<k>" answer for their radio. Every test is false (0) for a name
// that is no radio's. Answers come from nl80211 when the kernel has wireless
// PHYs, otherwise from the board description (platform/wireless/README.md).
#pragma once

#include <array>

// Number of radios; they are wlan0 .. wlan<count-1>.
int getdevicecount();
// PHY index of radio n ("phy%d"); -1 when there is no radio n.
int get_ath9k_phy_idx(int n);

// Driver families.
int is_mac80211(const char *ifname);  // any nl80211 driver (everything but the legacy one)
int is_ath9k(const char *ifname);
int is_ath10k(const char *ifname);
int is_ath11k(const char *ifname);

// Bands and standards.
int has_2ghz(const char *ifname);
int has_5ghz(const char *ifname);
int has_ht(const char *ifname);       // 802.11n
int has_ac(const char *ifname);       // 802.11ac (VHT)
int has_ax(const char *ifname);       // 802.11ax (HE) for access points
int has_qam256(const char *ifname);   // VHT rates (256-QAM) on 2.4 GHz

// Features.
int has_uapsd(const char *ifname);             // U-APSD for access points
int has_static_smps(const char *ifname);
int has_dynamic_smps(const char *ifname);
int has_airtime_fairness(const char *ifname);
// Virtual access points of the radio must share its beacon interval, and it
// may not go below 100 TU with more than one.
int has_beacon_limit(const char *ifname);
// An extended-power card (EMP) on the legacy driver.
int isEMP(const char *ifname);
// The radio offers channels outside the usual ones of its bands (below
// 2412 or above 2484 MHz on 2.4 GHz, outside 5150-5850 MHz on 5 GHz).
int issuperchannel(const char *ifname);

// The radio's hardware address as 6 bytes: the interface's own address when
// the interface exists, else the radio's permanent one. 0, or -1 when there
// is none.
int wl_hwaddr(const char *ifname, std::array<unsigned char, 6> &mac);
