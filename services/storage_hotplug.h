// Storage hotplug: finding, mounting and unmounting discs, shared by the
// files of the hotplug rows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Finds and mounts the discs; with device null, any disc.
void mount_usb_devices(const char *device);
// Mounts device with file-system type on the mount point of label; 0 when
// the mount succeeded. The sharing services are stopped around it.
int mount_usb_partition(const char *device, const char *type, const char *label);
// Unmounts device, or with null the mount point of `usb_mntpoint`.
void unmount_usb_device(const char *device);
// The mount type of one line of disktype's output; null when it names none.
const char *detect_usb_fs(std::string_view line);
// Whether USB storage number `number` (its integer value) is attached.
bool usb_storage_present(const char *number);

// A disc's whole-device name: 3 characters starting "sd" or "sr", or 7
// starting "mmcblk" or "nvme"; lower-case letters and digits only.
bool is_whole_disc_name(std::string_view name);
// Partition n of disc (the kernel's rule: "p" between a name that ends in a
// digit and the number, as in mmcblk0p1 and nvme0n1p1).
std::string disc_partition_name(std::string_view disc, int n);
// Where the file system of label is mounted, by `usb_mntpoint`; nullopt
// (logged) when the setting or the label is no acceptable folder.
std::optional<std::string> usb_mount_point(std::string_view label);
