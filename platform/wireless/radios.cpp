/*
 * Answers questions about the radios from the shared list, which is read on first use. The tests
 * by interface name go through radio_test(), which looks up the radio and puts one predicate to
 * it. The functions taking a radio number index the same list. Only wl_hwaddr() asks the interface
 * itself first; the other answers change only when the list is read again.
 */
#include "platform/wireless/radios.h"

#include <string_view>

#include "platform/wireless/radio_info.h"

using wireless_internal::RadioChannel;
using wireless_internal::RadioInfo;
using wireless_internal::radio_of;
using wireless_internal::radios;

namespace {

// The answer of test for the interface's radio, false without a radio.
template <typename Test>
int radio_test(const char *ifname, Test test) {
    const RadioInfo *r = radio_of(ifname);
    // The null check comes first, so a predicate may use its radio without checking.
    return r && test(*r) ? 1 : 0;
}

// 3000 MHz decides which band's limits apply: 2312 fails the lower pair and 4920 the upper one,
// while 2484 and 5180 pass.
bool usual_channel(int freq) {
    if (freq < 3000) return freq >= 2412 && freq <= 2484;
    return freq >= 5150 && freq <= 5850;
}

}  // namespace

int getdevicecount() { return static_cast<int>(radios().size()); }

int get_ath9k_phy_idx(int n) {
    // The range check also keeps a negative number from being used as an index.
    if (n < 0 || static_cast<size_t>(n) >= radios().size()) return -1;
    return radios()[static_cast<size_t>(n)].phy;
}

int is_mac80211(const char *ifname) {
    return radio_test(ifname, [](const RadioInfo &r) { return r.mac80211; });
}
// The name must match exactly, so "ath9k_htc" is not counted.
int is_ath9k(const char *ifname) {
    return radio_test(ifname, [](const RadioInfo &r) { return r.driver == "ath9k"; });
}
// A prefix is enough here, because the driver name carries the bus: "ath10k_pci" counts.
int is_ath10k(const char *ifname) {
    return radio_test(ifname, [](const RadioInfo &r) { return r.driver.starts_with("ath10k"); });
}
int is_ath11k(const char *ifname) {
    return radio_test(ifname, [](const RadioInfo &r) { return r.driver.starts_with("ath11k"); });
}
int has_2ghz(const char *ifname) {
    return radio_test(ifname, [](const RadioInfo &r) { return r.band_2ghz; });
}
int has_5ghz(const char *ifname) {
    return radio_test(ifname, [](const RadioInfo &r) { return r.band_5ghz; });
}
int has_ht(const char *ifname) {
    return radio_test(ifname, [](const RadioInfo &r) { return r.ht; });
}
int has_ac(const char *ifname) {
    return radio_test(ifname, [](const RadioInfo &r) { return r.vht; });
}
int has_ax(const char *ifname) {
    return radio_test(ifname, [](const RadioInfo &r) { return r.he; });
}
int has_qam256(const char *ifname) {
    return radio_test(ifname, [](const RadioInfo &r) { return r.vht_2ghz; });
}
int has_uapsd(const char *ifname) {
    return radio_test(ifname, [](const RadioInfo &r) { return r.ap_uapsd; });
}
int has_static_smps(const char *ifname) {
    return radio_test(ifname, [](const RadioInfo &r) { return r.static_smps; });
}
int has_dynamic_smps(const char *ifname) {
    return radio_test(ifname, [](const RadioInfo &r) { return r.dynamic_smps; });
}
int has_airtime_fairness(const char *ifname) {
    return radio_test(ifname, [](const RadioInfo &r) { return r.airtime_fairness; });
}
int has_beacon_limit(const char *ifname) {
    return radio_test(ifname, [](const RadioInfo &r) { return r.beacon_limit; });
}
int isEMP(const char *ifname) {
    return radio_test(ifname, [](const RadioInfo &r) { return r.emp; });
}
int issuperchannel(const char *ifname) {
    // One channel outside the usual ranges is enough; a radio with no channels gives 0.
    return radio_test(ifname, [](const RadioInfo &r) {
        for (const RadioChannel &c : r.channels)
            if (!usual_channel(c.freq)) return true;
        return false;
    });
}

int wl_hwaddr(const char *ifname, std::array<unsigned char, 6> &mac) {
    // The interface's own address goes first, since a virtual interface can have one that differs
    // from its radio's.
    if (std::optional<EtherAddr> own = get_ether_hwaddr(ifname)) {
        mac = *own;
        return 0;
    }
    // For an interface that does not exist the radio answers: "wlan1.2" gets the permanent address
    // of radio 1.
    const RadioInfo *r = radio_of(ifname);
    // On failure mac keeps what the caller had in it.
    if (!r || !r->mac) return -1;
    mac = *r->mac;
    return 0;
}
