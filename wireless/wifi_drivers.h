// Driver loading and the radios' kernel interfaces (wifi_drivers.cpp,
// radio_devices.cpp).
#pragma once

#include <string>

// What detect_new_phys remembers over the driver loads of one start.
struct PhyCount {
    int largest = -1;         // the largest PHY count seen so far
    int loads_with_phys = 0;  // driver loads that produced PHYs
};
inline constexpr const char *PHY_INDEX_FILE = "/sys/class/ieee80211/phy%d/index";

// 1 when the PHYs counted now (phy0, phy1, ... as long as the index file of
// phy i holds i) are more than ever before in count, else 0.
int detect_new_phys(PhyCount &count, const char *index_file = PHY_INDEX_FILE);
// The device id of PCI slot "0<digit>.0" on bus 0 ("0x0029"), "" when there
// is no such device.
std::string read_pci_device_id(const char *slot);
// Takes every network interface of PHY phy ("phy0"; null: of every PHY) out
// of its bridge, down, and deletes it.
void delete_ath9k_devices(const char *phy);
