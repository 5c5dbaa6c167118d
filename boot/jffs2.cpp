// jffs2: the writable flash file system on "/jffs", on the flash partition
// named "velmar" or, on boards without one, "jffs2". A partition that does not
// mount is erased and mounted afresh on the same start.
#include <sys/mount.h>

#include <string>

#include "boot/boot.h"
#include "platform/board/board.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/jffs.h"
#include "platform/utils/log.h"
#include "platform/utils/mounts.h"
#include "platform/utils/umount.h"

namespace {

constexpr const char *LOG_FACILITY = "jffs2";
constexpr const char *JFFS2_MODULES = "crc32 lzma_compress lzma_decompress lzo_compress lzo_decompress jffs2";
constexpr const char *PARTITION_NAMES[] = {"velmar", "jffs2"};

struct FlashPartition {
    const char *name = nullptr;  // nullptr: the board has neither
    // -1 marks no partition, because 0 is a valid number, as in "/dev/mtdblock0".
    int number = -1;
};

FlashPartition flash_partition() {
    // The order is the preference: "jffs2" is looked up only when "velmar" is not found.
    for (const char *name : PARTITION_NAMES)
        if (int number = getMTD(name); number >= 0) return {name, number};
    return {};
}

bool mount_partition(const FlashPartition &part) {
    const std::string device = "/dev/mtdblock/" + std::to_string(part.number);
    return mount_fs(device.c_str(), JFFS_DIR, "jffs2", MOUNT_MAGIC | MS_NOATIME, nullptr) == 0;
}

void erase_partition(const FlashPartition &part) {
    eval_va("mtd", "erase", part.name);
    eval_va("flash_erase", "/dev/mtd" + std::to_string(part.number), "0", "0");
}

}  // namespace

// Mounts the partition, erasing it first when clean_jffs2 is 1. jffs_mounted starts at 0 and
// becomes 1 only after a successful mount, so every early return leaves it at 0.
void start_jffs2() {
    nvram_seti("jffs_mounted", 0);
    const bool clean = nvram_matchi("clean_jffs2", 1);
    // A requested erase needs the file system detached first, even when it stays enabled;
    // switching it off takes the same path.
    if (!nvram_matchi("enable_jffs2", 1) || clean) umount_fs(JFFS_DIR, MNT_DETACH);
    if (!nvram_matchi("enable_jffs2", 1)) return;
    insmod(JFFS2_MODULES);

    const FlashPartition part = flash_partition();
    if (!part.name) {
        vl_loginfo(LOG_FACILITY, "the board has no flash partition for %s", JFFS_DIR);
        return;
    }
    if (clean) {
        // The request is cleared and committed before the erase, so an interruption during the
        // erase does not leave the request set for the next start.
        nvram_seti("clean_jffs2", 0);
        nvram_commit();
        erase_partition(part);
        nvram_seti("jffs_mounted", mount_partition(part) ? 1 : 0);
        return;
    }
    eval_va("mtd", "unlock", part.name);
    if (mount_partition(part)) {
        nvram_seti("jffs_mounted", 1);
        return;
    }
    vl_loginfo(LOG_FACILITY, "%s does not mount: erasing the %s partition", JFFS_DIR, part.name);
    // The second call sees this flag, takes the erase branch and returns from there whether or not
    // the mount works, so the recursion is one level deep and cannot loop.
    nvram_seti("clean_jffs2", 1);
    start_jffs2();
}

void stop_jffs2() {
    if (!flash_partition().name) return;
    // Unmounting has to come before the module removal, since a mounted file system keeps its
    // module in use.
    umount_fs(JFFS_DIR, MNT_DETACH);
    rmmod("jffs2");
    nvram_seti("jffs_mounted", 0);
}
