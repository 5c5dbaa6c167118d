// Network interfaces through the kernel's ioctls.
#pragma once

// Interface flag words used by the callers.
constexpr int IFUP = 0x1043;        // up, broadcast, running, multicast
constexpr int IFUP_ALLMULTI = 0x1243;

// Sets the flags (0 = down) and, when non-null, the IPv4 address and netmask.
// 0 on success, -1 on failure.
int ifconfig(const char *name, int flags, const char *addr, const char *netmask);
