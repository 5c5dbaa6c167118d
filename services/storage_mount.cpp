// Mounting one file system of a plugged disc and unmounting the disc: the
// sharing services stopped around it, the user's USB script, the run-on-mount
// command and the settings backup on the disc.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/md5.h"
#include "platform/utils/strings.h"
#include "services/sharing_ftp.h"
#include "services/storage_hotplug.h"

namespace {

constexpr const char *LOG_FACILITY = "usb";
constexpr const char *DISKTYPE_DUMP = "/tmp/disktype.dump";
constexpr const char *BACKUP_FILE = "nvrambak.bin";
constexpr size_t MOUNT_POINT_SIZE = 32;
constexpr size_t DEVICE_SIZE = 32;
constexpr size_t CONFIG_WORD_SIZE = 32;

// The sharing services, in the order they stop and start around a mount,
// and around an unmount.
constexpr const char *STOP_FOR_MOUNT[] = {"dlna", "samba3", "nfs", "rsync", "ftpsrv"};
constexpr const char *START_AFTER_MOUNT[] = {"samba3", "nfs", "rsync", "ftpsrv", "dlna"};
constexpr const char *STOP_FOR_UNMOUNT[] = {"run_rc_usb", "dlna", "samba3", "nfs", "rsync", "ftpsrv"};
constexpr const char *START_AFTER_UNMOUNT[] = {"samba3", "ftpsrv", "nfs", "rsync", "dlna"};

struct FsModules {
    const char *type;
    const char *modules;
};
constexpr FsModules FS_MODULES[] = {
    {"ext2", "mbcache ext2"},
    {"vfat", "nls_base nls_cp932 nls_cp936 nls_cp950 nls_cp437 nls_iso8859-1 nls_iso8859-2 nls_utf8 fat vfat msdos"},
    {"xfs", "xfs"},
    {"udf", "crc-itu-t udf"},
    {"iso9660", "isofs"},
};

// Every mount of a removable disc: a stick brings no set-uid programs or
// device nodes of its own.
constexpr const char *REMOVABLE_OPTIONS = "nosuid,nodev";
// File systems that keep no owner or mode per file.
constexpr const char *OWNERLESS_TYPES[] = {"vfat"};

// Folders a disc must never cover: the system's own (a stick mounted on
// /etc or /sbin would take the router over). "jffs" and "opt" are offered
// on purpose (a disc as /jffs; the user's start-up scripts under /opt).
constexpr const char *SYSTEM_FOLDERS[] = {"bin", "dev", "etc", "lib", "proc", "root", "sbin",
                                          "sys", "tmp", "usr", "var", "www"};

struct VmSetting {
    const char *key, *fallback, *file;
};
constexpr VmSetting VM_SETTINGS[] = {
    {"vm.min_free_kbytes", "4096", "vm/min_free_kbytes"},
    {"vm.overcommit_memory", "2", "vm/overcommit_memory"},
    {"vm.overcommit_ratio", "80", "vm/overcommit_ratio"},
};

constexpr const char *RUN_ON_MOUNT_PATH =
    "/sbin:/bin:/usr/sbin:/usr/bin:/jffs/sbin:/jffs/bin:/jffs/usr/sbin:/jffs/usr/bin:/mmc/sbin:/mmc/bin:"
    "/mmc/usr/sbin:/mmc/usr/bin:/opt/bin:/opt/sbin:/opt/usr/bin:/opt/usr/sbin";
constexpr const char *RUN_ON_MOUNT_LIBS =
    "/lib:/usr/lib:/jffs/lib:/jffs/usr/lib:/mmc/lib:/mmc/usr/lib:/opt/lib:/opt/usr/lib";

template <size_t N>
void stop_services(const char *const (&names)[N]) {
    for (const char *name : names) eval_va("stopservice", name);
}

template <size_t N>
void start_services(const char *const (&names)[N]) {
    for (const char *name : names) eval_va("startservice", name, "-f");
}

// One folder name: letters, digits, "_", "-" and "." but not "." or "..".
bool plain_folder(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

bool system_folder(std::string_view name) {
    for (const char *folder : SYSTEM_FOLDERS)
        if (name == folder) return true;
    return false;
}

// "/<usb_mntpoint>" when it is one acceptable folder below the root.
std::optional<std::string> configured_mount_root() {
    const std::string mnt = nvram_default_get("usb_mntpoint", "mnt");
    if (plain_folder(mnt) && !system_folder(mnt) && mnt.size() + 1 < MOUNT_POINT_SIZE) return "/" + mnt;
    vl_loginfo(LOG_FACILITY, "usb_mntpoint refused: not one folder name below the root, or a system folder");
    return std::nullopt;
}

// The user's USB script learns the reason and the mount point from its
// arguments and environment (and the two settings, for older scripts).
void run_usb_script(const char *reason, const std::string &target) {
    nvram_set("usb_reason", reason);
    nvram_set("usb_dev", target.c_str());
    setenv("USB_REASON", reason, 1);
    setenv("USB_DEV", target.c_str(), 1);
    eval_va("startservice", "run_rc_usb", "-f");
    unsetenv("USB_REASON");
    unsetenv("USB_DEV");
}

bool ownerless(std::string_view type) {
    for (const char *t : OWNERLESS_TYPES)
        if (type == t) return true;
    return false;
}

// A file system without owners cannot be given to the FTP users' group
// folder by folder: it is mounted for that group, writable by it, files
// not executable.
std::string mount_options(std::string_view type) {
    if (!ownerless(type)) return REMOVABLE_OPTIONS;
    return "iocharset=utf8,gid=" + std::to_string(FTP_SHARE_GID) + ",dmask=0002,fmask=0113," + REMOVABLE_OPTIONS;
}

int mount_disc(const char *device, const char *type, const std::string &point) {
    int rc = log_eval_va("mount", "-t", type, "-o", mount_options(type), device, point);
    if (rc != 0) rc = log_eval_va("mount", "-o", REMOVABLE_OPTIONS, device, point);
    return rc;
}

void run_on_mount(const char *device) {
    const std::string command = nvram_safe_get("usb_runonmount");
    if (command.empty() || !f_exists(command.c_str())) return;
    setenv("PATH", RUN_ON_MOUNT_PATH, 1);
    setenv("LD_LIBRARY_PATH", RUN_ON_MOUNT_LIBS, 1);
    eval_va(command.c_str(), device);
}

// A settings backup on the disc replaces the whole configuration, once per
// backup: said loudly, since a stick can change every setting.
void restore_backup(const char *device, const std::string &point) {
    const std::string path = point + "/" + BACKUP_FILE;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;  // a link may lead off the disc
    const std::optional<std::string> backup = read_file(path.c_str());
    if (!backup) return;
    const std::string digest = md5_hex(*backup);
    if (nvram_match("backup_hash", digest.c_str())) return;

    if (nvram_restore(path.c_str(), 0) != 0) {
        vl_loginfo(LOG_FACILITY, "settings backup %s on disc %s (MD5 %s) not restored: %s", path.c_str(), device,
                   digest.c_str(), nvram_last_error());
        return;
    }
    fprintf(stderr, "[USB Device] settings restored from %s\n", path.c_str());
    vl_loginfo(LOG_FACILITY, "ALL SETTINGS REPLACED from the backup %s on disc %s (MD5 %s)", path.c_str(), device,
               digest.c_str());
    nvram_set("backup_hash", digest.c_str());
    nvram_commit();
    eval_va("event", "3", "1", "15");
}

void restart_custom_configs() {
    for (const std::string &word : foreach_words(nvram_safe_get("custom_configs"), " ", CONFIG_WORD_SIZE)) {
        eval_va("service", word, "stop");
        eval_va("service", word, "start");
    }
}

}  // namespace

std::optional<std::string> usb_mount_point(std::string_view label) {
    const std::optional<std::string> root = configured_mount_root();
    if (!root) return std::nullopt;
    if (*root != "/mnt") return root;
    const std::string point = "/mnt/" + std::string(label);
    if (plain_folder(label) && point.size() < MOUNT_POINT_SIZE) return point;
    vl_loginfo(LOG_FACILITY, "disc not mounted: the label gives no folder name below /mnt");
    return std::nullopt;
}

int mount_usb_partition(const char *device, const char *type, const char *label) {
    const std::optional<std::string> point = usb_mount_point(label);
    if (!point) return -1;
    stop_services(STOP_FOR_MOUNT);

    for (const FsModules &fs : FS_MODULES)
        if (std::string_view(type) == fs.type) insmod(fs.modules);
    mkdir_p(vl_sprintf("/tmp/mnt/%s", label).c_str(), 0755);
    mkdir_p(point->c_str(), 0755);
    const int rc = mount_disc(device, type, *point);

    for (const VmSetting &vm : VM_SETTINGS) writeprocsys(vm.file, nvram_default_get(vm.key, vm.fallback));
    start_services(START_AFTER_MOUNT);
    run_usb_script("blockdev_add", *point);

    if (rc == 0) {
        run_on_mount(device);
        restore_backup(device, *point);
    }
    restart_custom_configs();
    return rc;
}

void unmount_usb_device(const char *device) {
    stop_services(STOP_FOR_UNMOUNT);
    writeprocsys("vm/drop_caches", "3");

    const std::optional<std::string> target = device ? vl_cut(device, DEVICE_SIZE) : configured_mount_root();
    run_usb_script("blockdev_remove", target.value_or(""));
    if (target) log_eval_va("umount", *target);
    remove_file(DISKTYPE_DUMP);

    start_services(START_AFTER_UNMOUNT);
    eval_va("stopservice", "run_rc_usb");
}
