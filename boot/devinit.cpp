// devinit: the kernel file systems, device nodes and run-time folders every
// later step relies on, then hotplug, the default queue discipline and the
// crash log on flash.
//
// A file system is mounted only where none is mounted yet: running devinit on
// a live system (or where the kernel or a container already mounted /dev,
// /proc or /tmp) must not hide the files that running processes use, such as
// the settings store under /tmp/nvram.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "boot/boot.h"
#include "boot/devinit.h"
#include "platform/board/board.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/devnodes.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/mounts.h"

namespace {

constexpr const char *LOG_FACILITY = "devinit";

struct FsMount {
    const char *source;
    const char *target;
    const char *type;
    const char *data;
};

// /tmp is RAM that every local user may write: a tmpfs with a size limit
// (ramfs has none, so one user could fill the router's memory), sticky like
// every shared temporary folder so nobody renames or replaces another's files.
// A third of the RAM holds what the system keeps there (settings store,
// generated files, leases, logs in memory) many times over and leaves the
// kernel and the daemons two thirds whatever a user writes.
constexpr const char *TMP_OPTIONS = "size=33%,mode=1777";
constexpr FsMount KERNEL_FILESYSTEMS[] = {
    {"proc", "/proc", "proc", nullptr},
    {"sysfs", "/sys", "sysfs", nullptr},
    {"debugfs", "/sys/kernel/debug", "debugfs", nullptr},
    {"tmpfs", "/tmp", "tmpfs", TMP_OPTIONS},
};
constexpr FsMount DEV_FILESYSTEM = {"none", "/dev", "tmpfs", "size=512K"};
constexpr FsMount TERMINAL_FILESYSTEMS[] = {
    {"devpts", "/dev/pts", "devpts", nullptr},
    {"devpts", "/proc/bus/usb", "usbfs", nullptr},
};

struct CharDevice {
    const char *path;
    unsigned major;
    unsigned minor;
};
constexpr CharDevice CONSOLE_DEVICES[] = {{"/dev/console", 5, 1}, {"/dev/null", 1, 3}};
constexpr CharDevice BOARD_DEVICES[] = {{"/dev/nvram", 229, 0}, {"/dev/watchdog", 10, 130}};

// Run-time folders: root's own (pid files root signals, locks, logs) are
// writable by root only; /var/tmp is the shared temporary folder.
struct RunDir {
    const char *path;
    mode_t mode;
};
constexpr RunDir RUN_DIRS[] = {
    {"/tmp/var", 0755},  {"/tmp/services", 0755},    {"/tmp/eap_identities", 0755},
    {"/var/lock", 0755}, {"/var/lock/subsys", 0755}, {"/var/log", 0755},
    {"/var/run", 0755},  {"/var/tmp", 01777},
};

constexpr QdiscChoice QDISCS[] = {
    {"sch_codel", "codel"}, {"sch_fq_codel", "fq_codel"}, {"sch_pie", "pie"}};
constexpr QdiscChoice FALLBACK_QDISC = {"sch_sfq", "sfq"};

void mount_once(const FsMount &m) {
    if (is_mount_point(m.target)) return;
    if (mount_fs(m.source, m.target, m.type, MOUNT_MAGIC, m.data) != 0)
        vl_loginfo(LOG_FACILITY, "cannot mount %s on %s", m.type, m.target);
}

template <size_t N>
void make_devices(const CharDevice (&devices)[N]) {
    for (const CharDevice &d : devices) make_char_device(d.path, 0644, d.major, d.minor);
}

// A folder that devinit creates gets exactly this mode (past the umask); one
// that exists already is left as it is.
void make_run_dir(const char *path, mode_t mode) {
    if (f_exists(path)) return;
    if (mkdir_p(path, mode) == 0) set_file_mode(path, mode);
}

// The module parameter names a flash partition (number or name).
bool valid_mtd_device(std::string_view dev) {
    if (dev.empty() || dev.size() > 31) return false;
    for (char c : dev)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    return true;
}

void load_crash_log_module() {
    const int oops = getMTD("oops");
    if (oops > 0) {
        eval_va("insmod", "mtdoops", "mtddev=" + std::to_string(oops));
        return;
    }
    if (!nvram_match("mtdoops", "1")) return;
    const std::string dev = nvram_safe_get("mtdoops_dev");
    if (valid_mtd_device(dev))
        eval_va("insmod", "mtdoops", "mtddev=" + dev);
    else
        vl_loginfo(LOG_FACILITY, "mtdoops_dev is no partition name, crash log not loaded");
}

void set_default_qdisc() {
    const QdiscChoice choice = default_qdisc_for(nvram_safe_get("svqos_aqd"));
    insmod(choice.module);
    writeprocsysnet("core/default_qdisc", choice.qdisc);
    if (nvram_match("tcp_congestion_control", "bbr")) writeprocsysnet("core/default_qdisc", "fq_codel");
}

}  // namespace

QdiscChoice default_qdisc_for(std::string_view aqd) {
    for (const QdiscChoice &q : QDISCS)
        if (aqd == q.qdisc) return q;
    return FALLBACK_QDISC;
}

void start_devinit() {
    remove_file("/etc/nvram/.lock");
    nvram_remove_stale_temporaries();
    for (const FsMount &m : KERNEL_FILESYSTEMS) mount_once(m);
    writeprocsys("kernel/hotplug", "\n");
    mount_once(DEV_FILESYSTEM);

    make_devices(CONSOLE_DEVICES);
    make_run_dir("/dev/pts", 0700);
    make_devices(BOARD_DEVICES);
    for (const FsMount &m : TERMINAL_FILESYSTEMS) mount_once(m);

    make_run_dir("/tmp/www", 0700);
    remove_file("/tmp/nvram/.lock");
    make_run_dir("/tmp/nvram", 0700);
    for (const RunDir &dir : RUN_DIRS) make_run_dir(dir.path, dir.mode);

    fputs("starting hotplug\n", stderr);
    vl_system("/etc/hotplug2.startup");

    set_default_qdisc();
    load_crash_log_module();
    fputs("done\n", stderr);
}
