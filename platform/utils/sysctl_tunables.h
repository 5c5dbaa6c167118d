// The kernel tunables a router user may set through the settings: network and
// connection-tracking values under /proc/sys. Each has one settings key,
// named as sysctl(8) names it ("net.ipv4.tcp_syncookies" is the file
// "/proc/sys/net/ipv4/tcp_syncookies").
#pragma once

struct KernelTunable {
    const char *dir;   // "/proc/sys/net/ipv4"
    const char *file;  // "tcp_syncookies"
    const char *key;   // "net.ipv4.tcp_syncookies"
};

// Calls fn for every tunable of the list, in list order, with the tunable's
// folder, settings key, file name and flag (passed through unchanged).
void sysctl_apply(int flag, void (*fn)(const char *dir, const char *key, const char *file, int flag));
