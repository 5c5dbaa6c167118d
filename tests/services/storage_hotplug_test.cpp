// Storage hotplug: block and USB device events on disc images made with the
// real mkfs tools and described by the real disktype. A user namespace
// cannot mount a block device, so `mount` and `umount` are recorders (the
// mount succeeds or fails as a test chooses), and the mount point folder
// stands for the mounted disc: the backup on it, the user's USB script, the
// sharing services stopped and started around it all run for real.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "services/storage_hotplug.h"
#include "tests/harness/sandbox.h"

namespace {

using harness::RunResult;
using harness::Sandbox;
using harness::Shim;
using Argv = std::vector<std::string>;
using Calls = std::vector<Argv>;
using Env = std::map<std::string, std::string>;

constexpr const char *DUMP = "/tmp/disktype.dump";
constexpr const char *RAN = "/tmp/ran";
constexpr const char *EXT2 = "mke2fs -q -t ext2 -r 0";
// Old-style features, which disktype still names Ext3 (newer ones read as Ext4).
constexpr const char *EXT3 = "mke2fs -q -t ext3 -I 128 -O ^metadata_csum,^64bit,^huge_file,^dir_nlink,^extra_isize";
constexpr const char *VFAT = "mkfs.vfat";
// FAT keeps no owners: the disc is mounted for the group FTP users act as
// (990), writable by it, so their writes to read-write shares work.
constexpr const char *FAT_OPTIONS = "iocharset=utf8,gid=990,dmask=0002,fmask=0113,nosuid,nodev";

const Calls STOP_FOR_MOUNT = {{"dlna"}, {"samba3"}, {"nfs"}, {"rsync"}, {"ftpsrv"}};
const Calls START_AFTER_MOUNT = {{"samba3", "-f"}, {"nfs", "-f"}, {"rsync", "-f"},
                                 {"ftpsrv", "-f"}, {"dlna", "-f"}, {"run_rc_usb", "-f"}};

class StorageHotplug : public ::testing::Test {
protected:
    void SetUp() override {
        sb.seed({{"usb_automnt", "1"}, {"usb_mntpoint", "mnt"}, {"drive_ra", "256"},
                 {"rc_usb", "echo \"$1 $2 env $USB_REASON $USB_DEV\" >> /tmp/ran"}});
        // The kernel's block devices as this test describes them.
        sh("/bin/mount -t tmpfs none /sys/block");
        mount_status(0);
        for (const char *cmd : {"umount", "hdparm", "blockdev"}) sb.shim(cmd);
        for (const char *cmd : {"stopservice", "startservice"}) sb.shim(cmd, {.run_real = true});
    }

    void mount_status(int status) const { sb.shim("mount", {.status = status}); }

    void sh(const std::string &script) const {
        RunResult r = sb.sh(script);
        ASSERT_EQ(r.status, 0) << script << "\n" << r.err;
    }

    // A disc image of 8 MiB with one file system, at /dev/<name>.
    void disc(const std::string &name, const std::string &mkfs) const {
        sh("truncate -s 8M /dev/" + name + " && " + mkfs + " /dev/" + name + " >/dev/null 2>&1");
    }

    // The kernel's record of a disc: its read-ahead file and numbers.
    void sys_disc(const std::string &name) const {
        sh("mkdir -p /sys/block/" + name + "/queue && echo 128 > /sys/block/" + name +
           "/queue/read_ahead_kb && echo 179:0 > /sys/block/" + name + "/dev");
    }

    RunResult event(const std::string &row, const Env &env) const {
        RunResult r = sb.run({"service", row, "start"}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }
    RunResult block(const std::string &action, const std::string &devpath) const {
        return event("hotplug_block", {{"ACTION", action}, {"DEVPATH", devpath}});
    }

    std::string dump() const { return sb.read(DUMP).value_or("(none)"); }
    std::string ran() const { return sb.read(RAN).value_or(""); }

    Sandbox sb;
};

TEST_F(StorageHotplug, WholeDiscFatIsMountedOnItsLabelBetweenTheSharingServices) {
    disc("mmcblk0", VFAT + std::string(" -n STICK"));
    sys_disc("mmcblk0");
    block("add", "/block/mmcblk0");

    EXPECT_EQ(sb.calls("mount"),
              (Calls{{"-t", "vfat", "-o", FAT_OPTIONS, "/dev/mmcblk0", "/mnt/discmmcblk0"}}));
    EXPECT_EQ(sb.calls("stopservice"), STOP_FOR_MOUNT);
    EXPECT_EQ(sb.calls("startservice"), START_AFTER_MOUNT);
    EXPECT_EQ(sb.calls("hdparm"), (Calls{{"-S", "242", "/dev/mmcblk0"}}));
    EXPECT_EQ(sb.calls("blockdev"), (Calls{{"--setra", "256", "/dev/mmcblk0"}}));
    // The whole disc's own read-ahead file, not one named by its first letters.
    EXPECT_EQ(sb.read("/sys/block/mmcblk0/queue/read_ahead_kb").value_or(""), "1024");

    EXPECT_NE(dump().find("FAT12 file system"), std::string::npos) << dump();
    EXPECT_TRUE(dump().ends_with("Status: <b>Mounted on /mnt</b>\n")) << dump();
    EXPECT_TRUE(sb.sh("test -d /tmp/mnt/discmmcblk0 && test -d /mnt/discmmcblk0").status == 0);
    EXPECT_EQ(ran(), "blockdev_add /mnt/discmmcblk0 env blockdev_add /mnt/discmmcblk0\n");
    EXPECT_FALSE(sb.has_setting("usb_reason"));  // the script consumed them
}

TEST_F(StorageHotplug, FileSystemsAreMountedWithTheTypeDisktypeNames) {
    struct Case {
        const char *mkfs;
        Argv first_mount;
    };
    const Case cases[] = {
        {VFAT, {"-t", "vfat", "-o", FAT_OPTIONS, "/dev/mmcblk0", "/mnt/discmmcblk0"}},
        {EXT2, {"-t", "ext2", "-o", "nosuid,nodev", "/dev/mmcblk0", "/mnt/discmmcblk0"}},
        {EXT3, {"-t", "ext2", "-o", "nosuid,nodev", "/dev/mmcblk0", "/mnt/discmmcblk0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mkfs);
        sh("rm -f /.harness/calls/mount");
        disc("mmcblk0", c.mkfs);
        block("add", "/block/mmcblk0");
        EXPECT_EQ(sb.calls("mount"), Calls{c.first_mount});
    }
}

// A mount with the type that fails is tried once more without one; a disc
// that never mounts is looked at in each of the bounded passes.
TEST_F(StorageHotplug, FailedMountIsRetriedWithoutTypeAndReported) {
    disc("mmcblk0", EXT3);
    mount_status(32);
    block("add", "/block/mmcblk0");

    const Calls mounts = sb.calls("mount");
    ASSERT_EQ(mounts.size(), 30u);  // 15 passes, two tries each
    EXPECT_EQ(mounts[0], (Argv{"-t", "ext2", "-o", "nosuid,nodev", "/dev/mmcblk0", "/mnt/discmmcblk0"}));
    EXPECT_EQ(mounts[1], (Argv{"-o", "nosuid,nodev", "/dev/mmcblk0", "/mnt/discmmcblk0"}));
    EXPECT_TRUE(dump().ends_with("Status: <b>Not mounted</b>\n")) << dump();
    // A failed mount still brings the services back and tells the script.
    EXPECT_TRUE(ran().starts_with("blockdev_add /mnt/discmmcblk0 ")) << ran();
}

TEST_F(StorageHotplug, UnknownFileSystemIsNotMounted) {
    sh("truncate -s 8M /dev/mmcblk0 && mke2fs -q -t ext4 /dev/mmcblk0");  // disktype: Ext4
    block("add", "/block/mmcblk0");
    EXPECT_TRUE(sb.calls("mount").empty());
    EXPECT_TRUE(sb.calls("stopservice").empty());
    EXPECT_TRUE(dump().ends_with("Status: <b>Not mounted - Unsupported file system or disk not formated</b>\n"))
        << dump();
}

// An MBR disc with a FAT and an ext2 partition: the disc event mounts the
// first partition that mounts, the partition events do nothing themselves.
// The type tried first is the last one the disc's report names (here the
// second partition's); mount falls back to no type where it does not fit.
TEST_F(StorageHotplug, PartitionedDiscMountsItsFirstPartition) {
    disc("mmcblk0p1", VFAT);
    disc("mmcblk0p2", EXT2);
    sh("truncate -s 20M /dev/mmcblk0 && printf 'label: dos\\n,8M,c\\n,8M,83\\n' | sfdisk -q /dev/mmcblk0 && "
       "dd if=/dev/mmcblk0p1 of=/dev/mmcblk0 bs=512 seek=2048 conv=notrunc 2>/dev/null && "
       "dd if=/dev/mmcblk0p2 of=/dev/mmcblk0 bs=512 seek=18432 conv=notrunc 2>/dev/null");
    sys_disc("mmcblk0");
    sh("mkdir -p /sys/block/mmcblk0/mmcblk0p1 && touch /sys/block/mmcblk0/mmcblk0p1/partition");

    block("add", "/block/mmcblk0/mmcblk0p1");
    EXPECT_TRUE(sb.calls("mount").empty());
    EXPECT_FALSE(sb.exists(DUMP));

    block("add", "/block/mmcblk0");
    EXPECT_NE(dump().find("Partition 1"), std::string::npos) << dump();
    EXPECT_EQ(sb.calls("mount"),
              (Calls{{"-t", "ext2", "-o", "nosuid,nodev", "/dev/mmcblk0p1", "/mnt/mmcblk0p1"}}));
    EXPECT_TRUE(dump().ends_with("Status: <b>Mounted on /mnt</b>\n")) << dump();
}

// The same rule holds for mounting and for unmounting; a refused value
// mounts nothing (and stops no service), the refusal is logged.
TEST_F(StorageHotplug, MountPointFollowsUsbMntpointAndRefusesOthers) {
    struct Case {
        std::string mntpoint;
        std::string point;  // "" when refused
    };
    const Case cases[] = {
        {"jffs", "/jffs"}, {"opt", "/opt"}, {"usbdisk", "/usbdisk"},
        {"tmp/etc/config", ""}, {"/", ""}, {"..", ""}, {"etc", ""}, {"sbin", ""},
        {"a\nb", ""}, {std::string(31, 'x'), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mntpoint);
        sh("rm -f /.harness/calls/umount /.harness/log");
        sb.seed({{"usb_mntpoint", c.mntpoint}});
        event("hotplug_usb", {{"ACTION", "remove"}, {"TYPE", "8/6/80"}});
        EXPECT_EQ(sb.calls("umount"), c.point.empty() ? Calls{} : Calls{{c.point}});
        EXPECT_EQ(sb.logged("usb_mntpoint refused"), c.point.empty());
    }

    disc("mmcblk0", VFAT);
    for (const Case &c : {cases[0], cases[3]}) {
        SCOPED_TRACE(c.mntpoint);
        sh("rm -f /.harness/calls/mount /.harness/calls/stopservice");
        sb.seed({{"usb_mntpoint", c.mntpoint}});
        block("add", "/block/mmcblk0");
        const Calls mounts = sb.calls("mount");
        if (c.point.empty()) {
            EXPECT_TRUE(mounts.empty());
            EXPECT_TRUE(sb.calls("stopservice").empty());
        } else {
            ASSERT_EQ(mounts.size(), 1u);
            EXPECT_EQ(mounts[0].back(), c.point);
        }
    }
}

TEST_F(StorageHotplug, EventsThatAreNotForUsDoNothing) {
    disc("mmcblk0", VFAT);
    disc("sda", VFAT);  // not a USB disc: no usb-storage entry in /proc/scsi
    struct Case {
        std::string row;
        Env env;
        Env settings;
    };
    const Case cases[] = {
        {"hotplug_block", {{"ACTION", "add"}, {"DEVPATH", "/block/mmcblk0"}}, {{"usb_automnt", "0"}}},
        {"hotplug_block", {{"ACTION", "add"}}, {}},
        {"hotplug_block", {{"ACTION", "add"}, {"DEVPATH", "/block/"}}, {}},
        {"hotplug_block", {{"ACTION", "add"}, {"DEVPATH", "/block/loop0"}}, {}},
        {"hotplug_block", {{"ACTION", "add"}, {"DEVPATH", "/block/sda"}}, {}},
        {"hotplug_block", {{"ACTION", "add"}, {"DEVPATH", "/block/mmcblk0;reboot"}}, {}},
        {"hotplug_block", {{"ACTION", "change"}, {"DEVPATH", "/block/mmcblk0"}}, {}},
        {"hotplug_usb", {{"ACTION", "add"}, {"TYPE", "3/1/1"}}, {}},
        {"hotplug_usb", {{"ACTION", "add"}, {"TYPE", "8/6/80"}}, {{"usb_automnt", ""}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row + " " + (c.env.count("DEVPATH") ? c.env.at("DEVPATH") : ""));
        sb.seed({{"usb_automnt", "1"}});
        if (!c.settings.empty()) sb.seed(c.settings);
        event(c.row, c.env);
        EXPECT_TRUE(sb.calls("mount").empty());
        EXPECT_TRUE(sb.calls("umount").empty());
        EXPECT_TRUE(sb.calls("stopservice").empty());
    }
}

TEST_F(StorageHotplug, UsbStorageEventMountsAnyDisc) {
    disc("sda", VFAT);  // makes the /dev scheme known; itself no USB disc here
    disc("mmcblk0", VFAT);
    event("hotplug_usb", {{"ACTION", "add"}, {"TYPE", "8/6/80"}});
    EXPECT_EQ(sb.calls("mount"),
              (Calls{{"-t", "vfat", "-o", FAT_OPTIONS, "/dev/mmcblk0", "/mnt/discmmcblk0"}}));
}

TEST_F(StorageHotplug, RemovalUnmountsBetweenTheSharingServices) {
    struct Case {
        std::string row;
        Env env;
        std::string mntpoint;
        std::string target;
    };
    const Case cases[] = {
        {"hotplug_block", {{"ACTION", "remove"}, {"DEVPATH", "/block/mmcblk0"}}, "mnt", "/dev/mmcblk0"},
        {"hotplug_usb", {{"ACTION", "remove"}, {"TYPE", "8/6/80"}}, "mnt", "/mnt"},
        {"hotplug_usb", {{"ACTION", "remove"}, {"TYPE", "0/0/0"}, {"INTERFACE", "8/6/80"}}, "jffs", "/jffs"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        sh("rm -f /.harness/calls/* /tmp/ran && echo old > /tmp/disktype.dump");
        sb.seed({{"usb_mntpoint", c.mntpoint}});
        event(c.row, c.env);
        EXPECT_EQ(sb.calls("umount"), Calls{{c.target}});
        EXPECT_EQ(sb.calls("stopservice"),
                  (Calls{{"run_rc_usb"}, {"dlna"}, {"samba3"}, {"nfs"}, {"rsync"}, {"ftpsrv"}, {"run_rc_usb"}}));
        EXPECT_EQ(sb.calls("startservice"), (Calls{{"run_rc_usb", "-f"}, {"samba3", "-f"}, {"ftpsrv", "-f"},
                                                   {"nfs", "-f"}, {"rsync", "-f"}, {"dlna", "-f"}}));
        EXPECT_EQ(ran(), "blockdev_remove " + c.target + " env blockdev_remove " + c.target + "\n");
        EXPECT_FALSE(sb.exists(DUMP));
    }
}

// A backup on the disc replaces every setting, once: the same backup on the
// next plug is recognised by its digest and left alone.
TEST_F(StorageHotplug, SettingsBackupIsRestoredOnceAndLogged) {
    disc("mmcblk0", VFAT);
    sb.seed({{"router_name", "from-backup"}, {"only_in_backup", "1"}});
    sh("nvram commit && mkdir -p /mnt/discmmcblk0 && cp /etc/nvram/nvram.img /mnt/discmmcblk0/nvrambak.bin");
    const std::string digest = sb.sh("md5sum /mnt/discmmcblk0/nvrambak.bin | cut -c1-32").out.substr(0, 32);
    sb.seed({{"router_name", "current"}, {"only_now", "1"}});
    sh("nvram unset only_in_backup");

    block("add", "/block/mmcblk0");
    EXPECT_EQ(sb.setting("router_name"), "from-backup");
    EXPECT_EQ(sb.setting("only_in_backup"), "1");
    EXPECT_FALSE(sb.has_setting("only_now"));
    EXPECT_EQ(sb.setting("backup_hash"), digest);
    EXPECT_EQ(sb.calls("event"), (Calls{{"3", "1", "15"}}));
    bool loud = false;
    for (const std::string &line : sb.log_lines())
        loud = loud || (line.find("ALL SETTINGS REPLACED") != std::string::npos &&
                        line.find("/dev/mmcblk0") != std::string::npos && line.find(digest) != std::string::npos);
    EXPECT_TRUE(loud) << "no log line names the disc and the digest " << digest;

    sb.seed({{"router_name", "changed-later"}});
    block("add", "/block/mmcblk0");
    EXPECT_EQ(sb.setting("router_name"), "changed-later");
    EXPECT_EQ(sb.calls("event").size(), 1u);
}

// A backup that is no whole settings image changes nothing.
TEST_F(StorageHotplug, DamagedBackupIsRefused) {
    disc("mmcblk0", VFAT);
    sh("nvram commit && mkdir -p /mnt/discmmcblk0 && head -c 40 /etc/nvram/nvram.img > /mnt/discmmcblk0/nvrambak.bin");
    sb.seed({{"router_name", "current"}});
    block("add", "/block/mmcblk0");
    EXPECT_EQ(sb.setting("router_name"), "current");
    EXPECT_FALSE(sb.has_setting("backup_hash"));
    EXPECT_TRUE(sb.calls("event").empty());
    EXPECT_TRUE(sb.logged("not restored"));
}

// One storage event at a time: an event waits while another holds the lock.
TEST_F(StorageHotplug, EventsWaitForTheStorageLock) {
    disc("mmcblk0", VFAT);
    sb.spawn({"flock", "/tmp/.storage_lock", "sh", "-c",
              "touch /tmp/held; while [ ! -e /tmp/release ]; do sleep 0.05; done"});
    ASSERT_TRUE(Sandbox::wait_until([&] { return sb.exists("/tmp/held"); }));
    const pid_t pid = sb.spawn({"service", "hotplug_block", "start"},
                               {{"ACTION", "add"}, {"DEVPATH", "/block/mmcblk0"}});
    // It has come as far as the lock: its read-ahead write follows the lock.
    Sandbox::wait_until([&] { return !sb.alive(pid); }, 1.0);
    EXPECT_TRUE(sb.alive(pid)) << "the event did not wait for the lock";
    EXPECT_TRUE(sb.calls("mount").empty());

    sb.write("/tmp/release", "");
    ASSERT_TRUE(Sandbox::wait_until([&] { return !sb.calls("mount").empty(); }, 10.0))
        << "no mount after the lock was released; log:\n"
        << sb.read("/.harness/log").value_or("");
}

TEST(StorageNames, FileSystemLinesAndDiscNames) {
    const std::pair<const char *, const char *> lines[] = {
        {"FAT32 file system (hints score 5 of 5)", "vfat"}, {"Ext2 file system", "ext2"},
        {"Ext3 file system", "ext2"}, {"XFS file system, version 5", "xfs"}, {"UDF file system", "udf"},
        {"ISO9660 file system", "iso9660"}, {"Ext4 file system", nullptr}, {"FAT16 partition", nullptr},
        {"Volume name \"FAT\"", nullptr},
    };
    for (auto [line, type] : lines) EXPECT_STREQ(detect_usb_fs(line), type) << line;

    for (const char *whole : {"sda", "sr0", "mmcblk0", "nvme0n1"}) EXPECT_TRUE(is_whole_disc_name(whole)) << whole;
    for (const char *other : {"sda1", "mmcblk0p1", "loop0", "sd;", "nvme0n1p1", ""})
        EXPECT_FALSE(is_whole_disc_name(other)) << other;
    EXPECT_EQ(disc_partition_name("sda", 1), "sda1");
    EXPECT_EQ(disc_partition_name("mmcblk0", 2), "mmcblk0p2");
    EXPECT_EQ(disc_partition_name("nvme0n1", 3), "nvme0n1p3");
}

}  // namespace
