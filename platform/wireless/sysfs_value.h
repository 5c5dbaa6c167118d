// One number read from a formatted sysfs path (PHY indices and the like).
#pragma once

// Reads the file named by fmt with i ("/sys/class/ieee80211/phy%d/index")
// and scans its text with scanfmt (one conversion, "%d" or "%x") into *out.
// 0 on success, -1 when the file cannot be read or holds no such number.
int getValueFromPath(const char *fmt, int i, const char *scanfmt, int *out);
