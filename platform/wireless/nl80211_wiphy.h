// Reading nl80211's split wiphy dump: each message carries a part of one PHY
// (bands and their channels, antenna masks, features, interface
// combinations), and every part adds to the same description.
#pragma once

#include <netlink/attr.h>

#include "platform/wireless/radio_info.h"

namespace wireless_internal {

// Adds what the message's top-level attributes (NL80211_ATTR_MAX + 1 of
// them, parsed) tell of the PHY to r.
void read_wiphy_part(RadioInfo &r, nlattr **attrs);

}  // namespace wireless_internal
