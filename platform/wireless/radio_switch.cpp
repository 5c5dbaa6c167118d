/*
 * Turns radios on and off, through the kernel's rfkill switch where the PHY has one and through
 * its network interfaces otherwise. radio_off() and radio_on() differ only in the flag they hand
 * to switch_radios(), which takes one radio or walks them all. switch_radio() finds the PHY behind
 * the number and picks the means. A failure does not stop the remaining radios or interfaces; it
 * only turns the result into -1.
 */
#include "platform/wireless/radio_switch.h"

#include <string>

#include "platform/utils/dirlist.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/netif.h"
#include "platform/wireless/phy_interfaces.h"
#include "platform/wireless/radios.h"

namespace {

constexpr const char *RFKILL_CLASS = "/sys/class/rfkill/";

// An unreadable file gives "", which matches neither "wlan" nor a PHY name.
std::string first_line(const std::string &path) {
    std::string text = read_file(path.c_str()).value_or("");
    return text.substr(0, text.find('\n'));
}

// "/sys/class/rfkill/rfkill<k>/" of the PHY's wireless switch; "" when the
// kernel has none for it.
std::string rfkill_dir(const std::string &phy) {
    for (const std::string &entry : list_dir(RFKILL_CLASS)) {
        const std::string dir = RFKILL_CLASS + entry + "/";
        // The class also lists switches of other kinds, such as Bluetooth, so type and name must
        // both match.
        if (first_line(dir + "type") == "wlan" && first_line(dir + "name") == phy) return dir;
    }
    return "";
}

int switch_interfaces(const std::string &phy, bool on) {
    int result = 0;
    for (const std::string &ifname : mac80211_phy_interfaces(phy.c_str()))
        if (ifconfig(ifname.c_str(), on ? IFUP : 0, nullptr, nullptr) != 0) result = -1;
    return result;
}

int switch_radio(int n, bool on) {
    const int index = get_ath9k_phy_idx(n);
    if (index < 0) return -1;
    // The PHY index can differ from the radio number, so the name is built from the index.
    const std::string phy = "phy" + std::to_string(index);
    const std::string dir = rfkill_dir(phy);
    if (!dir.empty()) return writeproc((dir + "soft").c_str(), on ? "0" : "1");
    vl_loginfo("wireless", "radio %d (%s) has no rfkill switch: its interfaces are taken %s", n, phy.c_str(),
               on ? "up" : "down");
    return switch_interfaces(phy, on);
}

int switch_radios(int n, bool on) {
    if (n >= 0) return switch_radio(n, on);
    int result = 0;
    for (int i = 0; i < getdevicecount(); ++i)
        if (switch_radio(i, on) != 0) result = -1;
    return result;
}

}  // namespace

int radio_off(int n) { return switch_radios(n, false); }
int radio_on(int n) { return switch_radios(n, true); }
