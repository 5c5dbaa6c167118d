// Lays out the private root like the router's, from inside the new mount
// namespace, with the working directory at the root to be (the launcher's
// ROOT, bound on itself). Paths here are relative to it; absolute paths are
// the host's, which stay reachable until the launcher pivots into the root.
#pragma once

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "app/command_links.h"
#include "tests/harness/layout.h"
#include "tests/harness/vsandbox_sys.h"

namespace vsandbox {

struct Dir {
    const char *path;
    mode_t mode;
};

// The router's top level, and the harness's own folder (shims and signals
// are recorded by whatever user a daemon runs as, hence the open folders).
inline constexpr Dir ROOT_DIRS[] = {
    {"tmp", 01777}, {"run", 0755}, {"var", 0755}, {"var/run", 0755}, {"var/log", 0755}, {"var/lock", 0755},
    {"etc", 0755}, {"etc/alternatives", 0755}, {"etc/velmar", 0755}, {"jffs", 0755}, {"opt", 0755}, {"opt/etc", 0755},
    {"opt/etc/init.d", 0755}, {"www", 0755}, {"mmc", 0755}, {"root", 0700}, {"usr", 0755},
    {"lib", 0755}, {"lib/modules", 0755}, {"bin", 0755}, {"sbin", 0755}, {"dev", 0755},
    {"proc", 0555}, {"sys", 0555}, {".harness", 0755}, {".harness/bin", 0755},
    {".harness/shims", 0755}, {".harness/calls", 01777}, {".harness/signals", 01777},
    {".harness/real", 0755},
};

// Small host files the programs inside need (user names, resolver order,
// the loader cache, service and protocol names).
inline constexpr const char *HOST_ETC_FILES[] = {
    "passwd", "group", "nsswitch.conf", "ld.so.cache", "protocols", "services", "hosts",
};

// Device nodes bound from the host (a user namespace cannot create them).
struct Device {
    const char *name;
    bool required;
};
inline constexpr Device DEVICES[] = {
    {"null", true}, {"zero", true}, {"full", true}, {"random", true}, {"urandom", true},
    {"tty", false}, {"net/tun", true},
};

inline constexpr std::pair<const char *, const char *> DEV_LINKS[] = {
    {"dev/ptmx", "pts/ptmx"}, {"dev/fd", "/proc/self/fd"}, {"dev/stdin", "/proc/self/fd/0"},
    {"dev/stdout", "/proc/self/fd/1"}, {"dev/stderr", "/proc/self/fd/2"},
};

struct Mount {
    const char *fstype;
    const char *target;
    unsigned long flags;
    const char *options;
};
inline constexpr Mount DEV_FILESYSTEMS[] = {
    {"devpts", "dev/pts", MS_NOSUID | MS_NOEXEC, "newinstance,ptmxmode=0666,mode=0620,gid=5"},
    {"tmpfs", "dev/shm", MS_NOSUID | MS_NODEV, "mode=1777"},
};
inline constexpr Mount KERNEL_FILESYSTEMS[] = {
    {"proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr},
    {"sysfs", "sys", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr},
};

inline Error make_dir(const char *path, mode_t mode) {
    if (mkdir(path, mode) != 0 && errno != EEXIST) return sys_error(std::string("mkdir ") + path);
    if (chmod(path, mode) != 0) return sys_error(std::string("chmod ") + path);  // past the umask
    return "";
}

inline Error make_link(const std::string &target, const std::string &path) {
    if (symlink(target.c_str(), path.c_str()) != 0) return sys_error("symlink " + path);
    return "";
}

inline Error make_empty_file(const std::string &path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return sys_error("create " + path);
    close(fd);
    return "";
}

inline Error mount_fs(const Mount &m) {
    if (mount(m.fstype, m.target, m.fstype, m.flags, m.options) != 0)
        return sys_error(std::string("mount ") + m.fstype + " on " + m.target);
    return "";
}

// Binds source on target; read_only remounts it so, keeping the flags the
// host's mount has (a user namespace may not clear them).
inline Error bind_mount(const std::string &source, const std::string &target, bool read_only) {
    if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return sys_error("bind " + source + " on " + target);
    if (!read_only) return "";
    struct statvfs st;
    if (statvfs(target.c_str(), &st) != 0) return sys_error("statvfs " + target);
    unsigned long flags = MS_BIND | MS_REMOUNT | MS_RDONLY;
    const std::pair<unsigned long, unsigned long> kept[] = {
        {ST_NOSUID, MS_NOSUID}, {ST_NODEV, MS_NODEV}, {ST_NOEXEC, MS_NOEXEC},
        {ST_NOATIME, MS_NOATIME}, {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME},
    };
    for (auto [st_flag, ms_flag] : kept)
        if (st.f_flag & st_flag) flags |= ms_flag;
    if (mount(nullptr, target.c_str(), nullptr, flags, nullptr) != 0)
        return sys_error("remount " + target + " read-only");
    return "";
}

// Where the link to a host file points. /sbin inside holds our programs, so
// a host link into the host's /sbin (pidof -> /sbin/killall5) is pointed at
// /usr/sbin, where that file really is.
inline std::string link_target(const std::string &host_file) {
    char target[PATH_MAX];
    ssize_t n = readlink(host_file.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string_view(target, static_cast<size_t>(n)).starts_with("/sbin/"))
        return "/usr" + std::string(target, static_cast<size_t>(n));
    return host_file;
}

// Links dir/NAME to host_dir/NAME for each entry of host_dir, except those
// `skip` accepts.
template <typename Skip>
Error link_each_entry(const std::string &host_dir, const std::string &dir, Skip skip) {
    DIR *d = opendir(host_dir.c_str());
    if (d == nullptr) return sys_error("opendir " + host_dir);
    Error err;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || skip(name)) continue;
        if (!(err = make_link(link_target(host_dir + "/" + name), dir + "/" + name)).empty()) break;
    }
    closedir(d);
    return err;
}

// Copies the symlinks of host_dir into dir as they stand (their targets are
// in /usr, which the sandbox sees): Debian chooses program variants there,
// e.g. /usr/sbin/iptables -> /etc/alternatives/iptables -> iptables-nft.
inline Error copy_links(const std::string &host_dir, const std::string &dir) {
    DIR *d = opendir(host_dir.c_str());
    if (d == nullptr) return "";  // a host without alternatives has nothing to copy
    Error err;
    while (dirent *e = readdir(d)) {
        char target[PATH_MAX];
        std::string from = host_dir + "/" + e->d_name;
        ssize_t n = readlink(from.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        if (!(err = make_link(std::string(target, static_cast<size_t>(n)),
                              dir + "/" + e->d_name)).empty())
            break;
    }
    closedir(d);
    return err;
}

inline Error populate_files() {
    Error err;
    for (const auto &d : ROOT_DIRS)
        if (!(err = make_dir(d.path, d.mode)).empty()) return err;
    if (!(err = make_link("usr/lib64", "lib64")).empty()) return err;
    // Kernel module trees are test fixtures: /lib/modules starts empty.
    err = link_each_entry("/usr/lib", "lib", [](const std::string &n) { return n == "modules"; });
    if (!err.empty()) return err;
    // busybox ash is the router's shell; scripts the system writes use its features.
    auto is_shell = [](const std::string &n) { return n == "sh" || n == "ash"; };
    if (!(err = link_each_entry("/usr/bin", "bin", is_shell)).empty()) return err;
    for (const char *shell : {"bin/sh", "bin/ash"})
        if (!(err = make_link("/usr/bin/busybox", shell)).empty()) return err;
    // Our programs, and the firmware's links to `service` (the build's bin
    // dir holds the same links).
    for (const auto &list : {std::span<const char *const>(harness::layout::SBIN_PROGRAMS),
                             std::span<const char *const>(COMMAND_LINKS)})
        for (const char *program : list)
            if (!(err = make_link(std::string(harness::layout::BIN_DIR) + "/" + program,
                                  std::string("sbin/") + program)).empty())
                return err;
    if (!(err = copy_links("/etc/alternatives", "etc/alternatives")).empty()) return err;
    for (const char *name : HOST_ETC_FILES) {
        std::string host = std::string("/etc/") + name;
        if (access(host.c_str(), R_OK) != 0) continue;  // not every host has every one
        if (!(err = copy_file(host, std::string("etc/") + name)).empty()) return err;
    }
    return "";
}

inline Error populate_dev() {
    Error err;
    if (mount("tmpfs", "dev", "tmpfs", MS_NOSUID | MS_STRICTATIME, "mode=0755") != 0)
        return sys_error("mount tmpfs on dev");
    for (const char *dir : {"dev/net", "dev/pts", "dev/shm"})
        if (!(err = make_dir(dir, 0755)).empty()) return err;
    for (const auto &dev : DEVICES) {
        std::string host = std::string("/dev/") + dev.name, inside = std::string("dev/") + dev.name;
        if (access(host.c_str(), F_OK) != 0) {
            if (!dev.required) continue;
            return "the host has no " + host + " (run scripts/setup-sandbox-host.sh)";
        }
        err = make_empty_file(inside);
        if (err.empty()) err = bind_mount(host, inside, false);
        if (!err.empty() && dev.required) return err;
        if (!err.empty()) unlink(inside.c_str());
    }
    for (const auto &m : DEV_FILESYSTEMS)
        if (!(err = mount_fs(m)).empty()) return err;
    for (auto [path, target] : DEV_LINKS)
        if (!(err = make_link(target, path)).empty()) return err;
    return "";
}

// bin_dir: a path that reaches the build's bin dir (the launcher passes
// /proc/self/fd/N, so its host folders need not be searchable by the sandbox).
inline Error build_root(const std::string &bin_dir) {
    Error err;
    if (!(err = populate_files()).empty()) return err;
    if (!(err = bind_mount("/usr", "usr", true)).empty()) return err;
    if (!(err = populate_dev()).empty()) return err;
    for (const auto &m : KERNEL_FILESYSTEMS)
        if (!(err = mount_fs(m)).empty()) return err;
    return bind_mount(bin_dir, std::string(".") + harness::layout::BIN_DIR, true);
}

}  // namespace vsandbox
