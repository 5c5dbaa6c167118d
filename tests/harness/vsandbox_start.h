// `vsandbox start`: creates the namespaces, lays out the private root, pivots
// into it and leaves the sandbox's init running.
//
// The launcher clone()s the init into new user, mount, network, pid, UTS and
// IPC namespaces, writes its id maps, and waits until the init reports the
// sandbox ready; then it prints the init's host pid and returns.
#pragma once

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <dirent.h>
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/harness/layout.h"
#include "tests/harness/vsandbox_idmap.h"
#include "tests/harness/vsandbox_init.h"
#include "tests/harness/vsandbox_rootfs.h"
#include "tests/harness/vsandbox_sys.h"

namespace vsandbox {

struct StartOptions {
    std::string root;     // a fresh, empty host directory
    std::string bin_dir;  // the build's bin dir, seen inside at /.harness/bin
    pid_t owner = 0;      // the sandbox ends when this process ends (0: never)
};

// What the launcher hands to the init across clone().
struct InitContext {
    const StartOptions *options;
    int maps_fd;    // read end: one byte once the id maps are written
    int unused_fd;  // the launcher's write end of it
    int report_fd;  // write end: "ready\n" or the error
    int owner_fd;   // pidfd of the owner, or -1
};

inline Error become_inside_root() {
    if (setresgid(0, 0, 0) != 0) return sys_error("setresgid");
    if (setgroups(0, nullptr) != 0) return sys_error("setgroups");
    if (setresuid(0, 0, 0) != 0) return sys_error("setresuid");
    // Changing ids made the process undumpable, which would hide its /proc
    // entries from the launcher's user and from tools inside.
    prctl(PR_SET_DUMPABLE, 1);
    return "";
}

// Makes every mount private, binds ROOT on itself and enters that mount.
inline Error enter_root_mount(const std::string &root) {
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return sys_error("make the mounts private");
    if (chdir(root.c_str()) != 0) return sys_error("enter " + root);
    if (mount(root.c_str(), root.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return sys_error("bind " + root + " on itself");
    if (chdir(root.c_str()) != 0) return sys_error("enter the bound " + root);
    return "";
}

inline Error loopback_up() {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return sys_error("socket");
    ifreq ifr{};
    snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "lo");
    Error err;
    if (ioctl(fd, SIOCGIFFLAGS, &ifr) != 0) err = sys_error("read the flags of lo");
    ifr.ifr_flags |= IFF_UP;
    if (err.empty() && ioctl(fd, SIOCSIFFLAGS, &ifr) != 0) err = sys_error("bring lo up");
    close(fd);
    return err;
}

// pivot_root(".", ".") stacks the old root on the new one; detaching it
// leaves the new root alone.
inline Error pivot_into_cwd() {
    if (syscall(SYS_pivot_root, ".", ".") != 0) return sys_error("pivot_root");
    if (umount2(".", MNT_DETACH) != 0) return sys_error("detach the host's root");
    if (chdir("/") != 0) return sys_error("chdir /");
    return "";
}

// The host paths are opened while the init still has the launcher's host
// user (folders only that user may search stay reachable); mounts must see
// them in the new mount namespace, so this happens after clone().
inline Error prepare_inside(const InitContext &c) {
    Error err;
    const std::string &bin_dir = c.options->bin_dir;
    int bin_fd = open(bin_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (bin_fd < 0) return sys_error("open " + bin_dir);
    if (!(err = enter_root_mount(c.options->root)).empty()) return err;
    if (!(err = become_inside_root()).empty()) return err;
    if (!(err = build_root("/proc/self/fd/" + std::to_string(bin_fd))).empty()) return err;
    close(bin_fd);
    if (!(err = loopback_up()).empty()) return err;
    return pivot_into_cwd();
}

// Keeps only the report pipe and the owner's pidfd; stdio goes to /dev/null
// so that nobody waiting for the launcher's output waits for the init too.
inline void detach_from_launcher(const InitContext &c) {
    close_other_fds({c.report_fd, c.owner_fd});
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
    close(null);
    setsid();  // out of the caller's process group and terminal
    umask(022);
}

inline int init_main(void *arg) {
    const InitContext &c = *static_cast<const InitContext *>(arg);
    close(c.unused_fd);
    char go;
    if (read(c.maps_fd, &go, 1) != 1) _exit(125);  // the launcher gave up
    Error err = prepare_inside(c);
    if (!err.empty()) {
        harness::write_all(c.report_fd, "vsandbox: " + err + "\n");
        _exit(125);
    }
    detach_from_launcher(c);
    harness::write_all(c.report_fd, "ready\n");
    close(c.report_fd);
    run_init(c.owner_fd);
}

inline Error check_fresh_root(const std::string &root) {
    DIR *d = opendir(root.c_str());
    if (d == nullptr) return sys_error("open " + root);
    int entries = 0;
    while (readdir(d)) ++entries;
    closedir(d);
    if (entries > 2) return root + " is not empty";
    // Inside root owns the private root: run by root, the launcher gives it
    // away; another user is inside root itself.
    if (geteuid() != 0) return "";
    if (chown(root.c_str(), harness::layout::ID_BASE, harness::layout::ID_BASE) != 0)
        return sys_error("chown " + root);
    if (chmod(root.c_str(), 0755) != 0) return sys_error("chmod " + root);
    return "";
}

inline int fail(const Error &err) {
    fprintf(stderr, "vsandbox: %s\n", err.c_str());
    return 125;
}

inline int start_sandbox(const StartOptions &options) {
    Error err = check_fresh_root(options.root);
    if (!err.empty()) return fail(err);
    int owner_fd = -1;
    if (options.owner > 0 &&
        (owner_fd = static_cast<int>(syscall(SYS_pidfd_open, options.owner, 0))) < 0)
        return fail(sys_error("watch process " + std::to_string(options.owner)));
    int maps[2], report[2];
    if (pipe2(maps, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0)
        return fail(sys_error("pipe"));

    InitContext context{&options, maps[0], maps[1], report[1], owner_fd};
    std::vector<char> stack(1 << 20);
    const int flags = CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWPID | CLONE_NEWUTS |
                      CLONE_NEWIPC | SIGCHLD;
    pid_t init = clone(init_main, stack.data() + stack.size(), flags, &context);
    if (init < 0) return fail(sys_error("clone the sandbox's namespaces"));
    close(maps[0]);
    close(report[1]);

    err = write_id_maps(init);
    if (err.empty() && !harness::write_all(maps[1], "1")) err = sys_error("wake the init");
    close(maps[1]);
    std::string line = err.empty() ? read_text(report[0], true) : "";
    if (line == "ready\n") {
        printf("%d\n", init);
        return 0;
    }
    waitpid(init, nullptr, 0);
    if (!err.empty()) return fail(err);
    fputs(line.empty() ? "vsandbox: the init ended before the sandbox was ready\n" : line.c_str(),
          stderr);
    return 125;
}

}  // namespace vsandbox
