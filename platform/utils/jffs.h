// The persistent flash file system "/jffs".
#pragma once

constexpr const char *JFFS_DIR = "/jffs";

// True when a file system is mounted on JFFS_DIR (per /proc/self/mounts).
bool jffs_mounted();
