/*
 * Reads antenna masks from the radio description that radio_of finds for an interface, and changes
 * them by running iw on that radio's PHY.
 */
#include "platform/wireless/antennas.h"

#include <string>

#include "platform/utils/exec.h"
#include "platform/wireless/radio_info.h"

using wireless_internal::RadioInfo;
using wireless_internal::radio_of;

uint32_t mac80211_get_avail_tx_antenna(const char *ifname) {
    const RadioInfo *r = radio_of(ifname);
    return r ? r->tx_antennas : 0;
}

uint32_t mac80211_get_avail_rx_antenna(const char *ifname) {
    const RadioInfo *r = radio_of(ifname);
    return r ? r->rx_antennas : 0;
}

int mac80211_set_antennas(const char *ifname, uint32_t tx_mask, uint32_t rx_mask) {
    const RadioInfo *r = radio_of(ifname);
    if (!r) return -1;
    const std::string phy = "phy" + std::to_string(r->phy);
    // The masks go out as decimal text, transmit first: 3 selects antennas 0 and 1.
    return eval_va("iw", "phy", phy, "set", "antenna", std::to_string(tx_mask), std::to_string(rx_mask));
}
