#include "platform/utils/jffs.h"

#include <string>

#include "platform/utils/files.h"
#include "platform/utils/strings.h"

bool jffs_mounted() {
    auto mounts = read_file("/proc/self/mounts");
    if (!mounts) return false;
    // Lines: "DEVICE MOUNTPOINT TYPE OPTIONS ..."; field 1 is the mount point.
    for (const std::string &line : foreach_words(*mounts, "\n")) {
        auto point = getentrybyidx_d(line, 1, " ");
        if (point && *point == JFFS_DIR) return true;
    }
    return false;
}
