// The radio list: read once per process from nl80211 or the board description.
#include "platform/wireless/radio_info.h"

#include <memory>

#include "platform/utils/dirlist.h"
#include "platform/utils/wifi_roles.h"

namespace wireless_internal {

namespace {

// The one slot that radios() and forget_radios() share. A null pointer means not read yet, while
// an empty vector is a finished reading and is not repeated.
std::unique_ptr<std::vector<RadioInfo>> &cached() {
    static std::unique_ptr<std::vector<RadioInfo>> list;
    return list;
}

// 2.4 GHz: channels 1 to 13 and the Japanese channel 14.
constexpr int CHANNELS_2GHZ[] = {2412, 2417, 2422, 2427, 2432, 2437, 2442,
                                 2447, 2452, 2457, 2462, 2467, 2472, 2484};
// 5 GHz: the UNII bands, 36 to 64, 100 to 144 and 149 to 165.
constexpr int CHANNELS_5GHZ[] = {5180, 5200, 5220, 5240, 5260, 5280, 5300, 5320, 5500, 5520,
                                 5540, 5560, 5580, 5600, 5620, 5640, 5660, 5680, 5700, 5720,
                                 5745, 5765, 5785, 5805, 5825};

}  // namespace

bool kernel_has_phys() {
    for (const std::string &name : list_dir("/sys/class/ieee80211"))
        if (name.starts_with("phy")) return true;
    return false;
}

// The reference, and pointers into the list, hold only until forget_radios() frees it.
const std::vector<RadioInfo> &radios() {
    std::unique_ptr<std::vector<RadioInfo>> &list = cached();
    if (!list)
        list = std::make_unique<std::vector<RadioInfo>>(kernel_has_phys() ? radios_from_nl80211()
                                                                          : radios_from_board());
    return *list;
}

const RadioInfo *radio_of(const char *ifname) {
    const int n = get_wl_instance(ifname);
    const std::vector<RadioInfo> &list = radios();
    // Both ends are checked because the name may carry a number beyond the radios found: with two
    // radios, instance 2 gives null.
    if (n < 0 || static_cast<size_t>(n) >= list.size()) return nullptr;
    return &list[static_cast<size_t>(n)];
}

// The source is chosen anew too, since the next radios() call asks kernel_has_phys() again.
void forget_radios() { cached().reset(); }

// Putting 2.4 GHz first keeps the list ascending. The restriction flags stay false, and with
// neither band the list is empty.
std::vector<RadioChannel> standard_channels(bool band_2ghz, bool band_5ghz) {
    std::vector<RadioChannel> list;
    if (band_2ghz)
        for (int f : CHANNELS_2GHZ) list.push_back({.freq = f});
    if (band_5ghz)
        for (int f : CHANNELS_5GHZ) list.push_back({.freq = f});
    return list;
}

}  // namespace wireless_internal
