// Mounting file systems.
#pragma once

// The flags word boot code has always passed (the kernel's old "magic"
// marker; current kernels ignore it).
constexpr unsigned long MOUNT_MAGIC = 0xC0ED0000UL;

// mount(2); 0 on success, -1 with errno set otherwise.
int mount_fs(const char *source, const char *target, const char *type, unsigned long flags,
             const char *data);

// True when a file system is mounted exactly on path, per /proc/self/mountinfo
// (paths as this process sees them). Without /proc: true when path and its
// parent lie on different devices.
bool is_mount_point(const char *path);
