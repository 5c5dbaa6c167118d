// The legacy (non-mac80211) driver's private ioctls.
#pragma once

#include <cstddef>

// Runs the driver's private ioctl op on ifname with buf (len bytes) as its
// data: the driver reads and fills buf. Number of bytes the driver filled,
// or -1 on failure (no such interface or driver, a bad name, a refusal).
int do80211priv(const char *ifname, int op, void *buf, size_t len);
