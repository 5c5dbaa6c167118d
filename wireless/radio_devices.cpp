// The kernel interfaces of the radios' PHYs, taken down and deleted.
#include <string>

#include "platform/utils/bridge.h"
#include "platform/utils/bridge_config.h"
#include "platform/utils/exec.h"
#include "platform/wireless/phy_interfaces.h"
#include "wireless/wifi_drivers.h"
#include "wireless/wireless_log.h"

// Empties a PHY of its interfaces. Each one leaves its bridge only if the bridge it is in is the
// one getBridge names for it, and it is taken down before iw deletes it.
void delete_ath9k_devices(const char *phy) {
    mac80211_log_start("delete_ath9k_devices");
    for (const std::string &ifname : mac80211_phy_interfaces(phy)) {
        const std::string bridge = getBridge(ifname.c_str());
        if (br_port_master(ifname.c_str()) == bridge) br_del_interface(bridge.c_str(), ifname.c_str());
        eval_va("ifconfig", ifname, "down");
        eval_va("iw", ifname, "del");
    }
    mac80211_log_leave("delete_ath9k_devices");
}
