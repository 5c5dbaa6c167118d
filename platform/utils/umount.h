// Unmounting file systems.
#pragma once

// umount2(2) with flags (MNT_DETACH, ...); 0 on success, -1 with errno set.
int umount_fs(const char *target, int flags);
