// One nl80211 request over generic netlink (libnl-3), its answers handed to
// a callback as parsed top-level attributes.
#pragma once

#include <linux/nl80211.h>
#include <netlink/attr.h>

#include <functional>

namespace wireless_internal {

using Nl80211Answer = std::function<void(nlattr **attrs)>;

// Sends command cmd (a dump) for the interface index ifindex (0: none) and
// calls answer for every message of the reply. split asks for the split wiphy
// dump (several messages per PHY). 0 on success, -1 when nl80211 is not
// there or the kernel refused.
int nl80211_dump(int cmd, int ifindex, bool split, const Nl80211Answer &answer);

}  // namespace wireless_internal
