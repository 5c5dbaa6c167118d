/*
 * Asks statvfs for the free space of a path's file system.
 */
#include "platform/utils/disk_space.h"

#include <sys/statvfs.h>

uint64_t freediskSpace(const char *path) {
    struct statvfs st {};
    if (!path || statvfs(path, &st) != 0)
        return 0;
    // Casting before multiplying keeps the product 64 bits wide.
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}
