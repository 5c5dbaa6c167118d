// Mounting file systems.
#pragma once

#include <string>
#include <vector>

// The flags word boot code has always passed (the kernel's old "magic"
// marker; current kernels ignore it).
constexpr unsigned long MOUNT_MAGIC = 0xC0ED0000UL;

// mount(2); 0 on success, -1 with errno set otherwise.
int mount_fs(const char *source, const char *target, const char *type, unsigned long flags,
             const char *data);

// Makes the folder source visible at target as well (mount(2) with MS_BIND;
// mounts inside source are not carried along). source is opened with
// open_folder_no_links (fileops.h): a link anywhere in it is refused (ELOOP),
// so a folder of a shared disc swapped for a link binds nothing else.
// 0 on success, -1 with errno.
int bind_mount(const char *source, const char *target);

// Every mount strictly below dir, per /proc/self/mountinfo (paths as this
// process sees them), deepest first, and of mounts on the same folder the
// newest first: unmounting them in this order never meets a busy parent. A
// folder mounted on twice is listed twice.
std::vector<std::string> mount_points_below(const char *dir);

// True when a file system is mounted exactly on path, per /proc/self/mountinfo
// (paths as this process sees them). Without /proc: true when path and its
// parent lie on different devices.
bool is_mount_point(const char *path);
