// `vsandbox run` and `vsandbox spawn`: a command inside a running sandbox.
//
// A child of the launcher joins every namespace of the sandbox's init, takes
// its root, becomes uid/gid 0 inside with no supplementary groups, and forks
// (a joined pid namespace only holds children) the command, which starts in a
// clean environment.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/harness/layout.h"
#include "tests/harness/sandbox.h"
#include "tests/harness/vsandbox_sys.h"

namespace vsandbox {

struct EnterOptions {
    pid_t init = 0;                 // host pid of the sandbox's init
    std::vector<std::string> env;   // extra "K=V" entries
    std::string input;              // run: host file for standard input ("" inherits)
    std::string log;                // spawn: inside file for its output ("" is /dev/null)
    std::vector<std::string> argv;
};

// The user namespace comes first: it gives the rights to join the others.
inline constexpr const char *NAMESPACES[] = {"user", "mnt", "net", "pid", "uts", "ipc"};

inline Error enter_sandbox(pid_t init) {
    const std::string proc = "/proc/" + std::to_string(init);
    int root = open((proc + "/root").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return sys_error("open " + proc + "/root (is the sandbox running?)");
    std::vector<int> ns_fds;
    for (const char *ns : NAMESPACES) {
        int fd = open((proc + "/ns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return sys_error("open " + proc + "/ns/" + ns);
        ns_fds.push_back(fd);
    }
    for (size_t i = 0; i < ns_fds.size(); ++i) {
        if (setns(ns_fds[i], 0) != 0)
            return sys_error(std::string("join the ") + NAMESPACES[i] + " namespace");
        close(ns_fds[i]);
    }
    if (fchdir(root) != 0 || chroot(".") != 0 || chdir("/") != 0)
        return sys_error("enter the private root");
    close(root);
    if (setresgid(0, 0, 0) != 0 || setgroups(0, nullptr) != 0 || setresuid(0, 0, 0) != 0)
        return sys_error("become root inside");
    return "";
}

inline void set_environment(const std::vector<std::string> &extra) {
    clearenv();
    setenv("PATH", harness::layout::PATH, 1);
    setenv("HOME", harness::layout::HOME, 1);
    setenv("VELMAR_LOG_FILE", harness::LOG_FILE, 1);
    for (const auto &kv : extra) {
        auto eq = kv.find('=');
        setenv(kv.substr(0, eq).c_str(), eq == std::string::npos ? "" : kv.substr(eq + 1).c_str(),
               1);
    }
}

// A command starts with no blocked or ignored signals, whatever the caller had.
inline void reset_signals() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction sa;
        if (sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN) signal(sig, SIG_DFL);
    }
}

inline std::vector<char *> c_argv(std::vector<std::string> &argv) {
    std::vector<char *> out;
    for (auto &a : argv) out.push_back(a.data());
    out.push_back(nullptr);
    return out;
}

inline int exec_failure_status(int err) { return err == ENOENT ? 127 : 126; }

inline int wait_status(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 125;
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// The process state every command starts with.
inline void clean_process(const EnterOptions &options) {
    set_environment(options.env);
    reset_signals();
    umask(022);
}

[[noreturn]] inline void exec_command(EnterOptions &options) {
    clean_process(options);
    auto argv = c_argv(options.argv);
    execvp(argv[0], argv.data());
    int e = errno;
    fprintf(stderr, "vsandbox: cannot run %s: %s\n", argv[0], strerror(e));
    _exit(exec_failure_status(e));
}

// Forks the process that joins the sandbox; the launcher itself stays in the
// host's namespaces (tools such as sanitizers expect their own /proc).
// The entrant runs `inside` and ends with its status.
template <typename Inside>
pid_t fork_entrant(pid_t init, Inside inside) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    Error err = enter_sandbox(init);
    if (!err.empty()) {
        fprintf(stderr, "vsandbox: %s\n", err.c_str());
        _exit(125);
    }
    _exit(inside());
}

// Runs argv inside, waits, and returns its exit status (128+N: killed by N).
inline int run_inside(EnterOptions options) {
    int input = -1;
    if (!options.input.empty() && (input = open(options.input.c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
        fprintf(stderr, "vsandbox: %s\n", sys_error("open " + options.input).c_str());
        return 125;
    }
    pid_t entrant = fork_entrant(options.init, [&] {
        pid_t command = fork();  // a joined pid namespace only holds children
        if (command < 0) return 125;
        if (command == 0) {
            if (input >= 0) dup2(input, 0);
            exec_command(options);
        }
        return wait_status(command);
    });
    return entrant < 0 ? 125 : wait_status(entrant);
}

inline void redirect_detached_stdio(const std::string &log) {
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    int out =
        log.empty() ? null : open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    dup2(null, 0);
    dup2(out < 0 ? null : out, 1);
    dup2(out < 0 ? null : out, 2);
}

[[noreturn]] inline void exec_detached(EnterOptions &options, int report_fd) {
    setsid();
    redirect_detached_stdio(options.log);
    clean_process(options);
    pid_t inside = getpid();
    harness::write_all(report_fd,
                       std::string_view(reinterpret_cast<char *>(&inside), sizeof inside));
    auto argv = c_argv(options.argv);
    execvp(argv[0], argv.data());
    int e = errno;
    harness::write_all(report_fd, std::string_view(reinterpret_cast<char *>(&e), sizeof e));
    _exit(exec_failure_status(e));
}

// Starts argv inside in a new session without waiting; prints its pid inside.
// An orphan goes to the reaper of its parent's pid namespace, so the command
// is forked by a short-lived process inside: the sandbox's init adopts it.
inline int spawn_inside(EnterOptions options) {
    int report[2];  // the command's pid inside, then errno if exec failed
    if (pipe2(report, O_CLOEXEC) != 0) return 125;
    pid_t entrant = fork_entrant(options.init, [&] {
        pid_t parent = fork();
        if (parent == 0) {
            pid_t command = fork();
            if (command == 0) exec_detached(options, report[1]);
            _exit(command < 0 ? 125 : 0);
        }
        return parent < 0 ? 125 : wait_status(parent);
    });
    close(report[1]);
    std::string got = read_text(report[0]);
    int status = entrant < 0 ? 125 : wait_status(entrant);
    if (got.size() == sizeof(pid_t) + sizeof(int)) {
        int e;
        memcpy(&e, got.data() + sizeof(pid_t), sizeof e);
        fprintf(stderr, "vsandbox: cannot run %s: %s\n", options.argv[0].c_str(), strerror(e));
        return exec_failure_status(e);
    }
    if (status != 0 || got.size() != sizeof(pid_t)) return 125;
    pid_t inside;
    memcpy(&inside, got.data(), sizeof inside);
    printf("%d\n", inside);
    return 0;
}

}  // namespace vsandbox
