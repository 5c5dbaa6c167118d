/*
 * Lists the network interfaces of one PHY, or of all PHYs when phy is null. Where the kernel shows
 * PHYs the names come from sysfs; otherwise the board's interface list is matched against the
 * radio descriptions.
 */
#include "platform/wireless/phy_interfaces.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "platform/utils/dirlist.h"
#include "platform/utils/iflist.h"
#include "platform/utils/strings.h"
#include "platform/utils/wifi_roles.h"
#include "platform/wireless/radio_info.h"

using wireless_internal::RadioInfo;

namespace {

constexpr const char *PHY_CLASS = "/sys/class/ieee80211";

// "phy" and digits: the only names that reach a path.
bool phy_name(std::string_view name) {
    // Accepts one to five digits, so "phy12" passes while "phy" and "phy123456" fail. This keeps
    // slashes and dots out of the path and the number within an int.
    if (!name.starts_with("phy") || name.size() == 3 || name.size() > 8) return false;
    for (char c : name.substr(3))
        if (!isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

void append_kernel_interfaces(const std::string &phy, std::vector<std::string> &out) {
    for (std::string &name : list_dir((std::string(PHY_CLASS) + "/" + phy + "/device/net").c_str()))
        out.push_back(std::move(name));
}

std::vector<std::string> kernel_interfaces(const char *phy) {
    std::vector<std::string> out;
    if (phy) {
        append_kernel_interfaces(phy, out);
        return out;
    }
    for (const std::string &name : list_dir(PHY_CLASS))
        if (phy_name(name)) append_kernel_interfaces(name, out);
    return out;
}

std::vector<std::string> board_interfaces(const char *phy) {
    const std::vector<RadioInfo> &radios = wireless_internal::radios();
    // Skipping three characters relies on the phy_name check in mac80211_phy_interfaces: "phy1"
    // gives 1.
    const int wanted = phy ? atoi(phy + 3) : -1;
    std::vector<std::string> out;
    for (std::string &name : foreach_words(getIfLists(), " ")) {
        const int n = get_wl_instance(name.c_str());
        // The instance number is the index into radios, so names without a radio are passed over.
        if (n < 0 || static_cast<size_t>(n) >= radios.size()) continue;
        if (phy && radios[static_cast<size_t>(n)].phy != wanted) continue;
        out.push_back(std::move(name));
    }
    return out;
}

}  // namespace

std::vector<std::string> mac80211_phy_interfaces(const char *phy) {
    // Null is let through, as it asks for all PHYs.
    if (phy && !phy_name(phy)) return {};
    return wireless_internal::kernel_has_phys() ? kernel_interfaces(phy) : board_interfaces(phy);
}
