/*
 * Recognises mac80211 interfaces by a sysfs entry; null or invalid names never reach the path.
 */
#include "platform/wireless/mac80211.h"

#include <string>

#include "platform/utils/files.h"
#include "platform/utils/netnames.h"

bool is_mac80211(const char *ifname) {
    if (!ifname || !valid_ifname(ifname))
        return false;
    return f_exists(("/sys/class/net/" + std::string(ifname) + "/phy80211").c_str());
}
