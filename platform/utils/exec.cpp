// Running outside programs: fork and exec an argument vector, no shell.
//
// The child gets default signal dispositions and an empty signal mask, so a
// daemon never inherits an ignored SIGPIPE or a blocked SIGTERM from us.
// Whether the exec worked is told back through a close-on-exec pipe: a
// program that cannot run ("PROG: not found" on its standard error, exit 127)
// makes the call return -1, distinct from a program that exits with 127.
#include "platform/utils/exec.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/utils/log.h"
#include "platform/utils/own_file.h"
#include "platform/utils/strings.h"

namespace {

constexpr int EXIT_NOT_RUN = 127;  // exit status of a child whose exec failed

// Opens the output target: ">>file" appends, ">file" or "file" truncates.
int open_output(const char *out) {
    bool append = false;
    if (*out == '>') {
        ++out;
        if (*out == '>') {
            append = true;
            ++out;
        }
    }
    out += strspn(out, " \t");
    if (!*out) {
        errno = EINVAL;
        return -1;
    }
    // The target may lie in /tmp: never through a link or into another user's file.
    return open_own_file(out, append ? OwnFileWrite::Append : OwnFileWrite::Truncate, 0644);
}

void reset_signals() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &dfl, nullptr);  // fails harmlessly for SIGKILL, SIGSTOP
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// A descriptor moved above 0-2, so that setting up stdout/stderr cannot close it.
int above_std(int fd) {
    return fd >= 0 && fd <= STDERR_FILENO ? fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1) : fd;
}

[[noreturn]] void run_child(const char *const argv[], int outfd, int report_fd, int infd) {
    reset_signals();
    report_fd = above_std(report_fd);
    outfd = above_std(outfd);
    infd = above_std(infd);
    if (infd >= 0)
        dup2(infd, STDIN_FILENO);
    if (outfd >= 0) {
        dup2(outfd, STDOUT_FILENO);
        dup2(outfd, STDERR_FILENO);
    }
    execvp(argv[0], const_cast<char *const *>(argv));
    int err = errno;
    ssize_t ignored = write(report_fd, &err, sizeof err);
    char msg[512];
    int n = snprintf(msg, sizeof msg, "%s: %s\n", argv[0], err == ENOENT ? "not found" : strerror(err));
    if (n > 0)
        ignored = write(STDERR_FILENO, msg, static_cast<size_t>(n) < sizeof msg ? n : sizeof msg - 1);
    (void)ignored;
    _exit(EXIT_NOT_RUN);
}

int status_of(int wstatus) {
    if (WIFEXITED(wstatus))
        return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus))
        return 128 + WTERMSIG(wstatus);
    return -1;
}

int wait_for(pid_t pid) {
    int wstatus;
    while (waitpid(pid, &wstatus, 0) < 0)
        if (errno != EINTR)
            return -1;
    return status_of(wstatus);
}

long ms_since(const timespec &start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Waits up to timeout_ms for pid to end; true when it did (it stays unreaped).
bool ends_within(pid_t pid, long timeout_ms) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        int ready = 0;
        for (long left = timeout_ms; left > 0 && ready == 0; left = timeout_ms - ms_since(start)) {
            pollfd p{pidfd, POLLIN, 0};
            ready = poll(&p, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR)
                ready = 0;
        }
        close(pidfd);
        return ready > 0;
    }
    // Kernels without pidfd: look every 10 ms.
    siginfo_t info;
    do {
        info.si_pid = 0;
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            return true;
        usleep(10000);
    } while (ms_since(start) < timeout_ms);
    return false;
}

// infd >= 0: the child's standard input (the caller keeps and closes it).
int run_argv(const char *const argv[], const char *out, int timeout, pid_t *ppid, int infd = -1) {
    if (!argv || !argv[0])
        return -1;
    int outfd = -1;
    if (out) {
        outfd = open_output(out);
        if (outfd < 0) {
            fprintf(stderr, "%s: cannot open output %s: %s\n", argv[0], out, strerror(errno));
            return -1;
        }
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        if (outfd >= 0)
            close(outfd);
        return -1;
    }
    fflush(nullptr);  // our buffered output comes before the child's
    pid_t pid = fork();
    if (pid == 0)
        run_child(argv, outfd, report[1], infd);
    close(report[1]);
    if (outfd >= 0)
        close(outfd);
    if (pid < 0) {
        close(report[0]);
        return -1;
    }
    int exec_errno = 0;
    ssize_t n;
    do
        n = read(report[0], &exec_errno, sizeof exec_errno);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n > 0) {  // the exec failed: collect the child, it is ending now
        wait_for(pid);
        errno = exec_errno;
        return -1;
    }
    if (ppid) {
        *ppid = pid;
        return 0;
    }
    if (timeout > 0 && !ends_within(pid, timeout * 1000L))
        kill(pid, SIGKILL);
    return wait_for(pid);
}

std::string join_argv(const char *const argv[]) {
    std::string line;
    for (int i = 0; argv && argv[i]; ++i)
        strspcattach(line, argv[i]);
    return line;
}

std::vector<const char *> c_argv(const std::vector<std::string> &argv) {
    std::vector<const char *> v;
    v.reserve(argv.size() + 1);
    for (const std::string &a : argv)
        v.push_back(a.c_str());
    v.push_back(nullptr);
    return v;
}

int run_shell(const std::string &cmdline) {
    const char *argv[] = {"/bin/sh", "-c", cmdline.c_str(), nullptr};
    return run_argv(argv, nullptr, 0, nullptr);
}

}  // namespace

int _evalpid(const char *const argv[], const char *out, int timeout, pid_t *ppid) {
    return run_argv(argv, out, timeout, ppid);
}

int _log_evalpid(const char *const argv[], const char *out, int timeout, pid_t *ppid) {
    vl_loginfo("exec", "%s", join_argv(argv).c_str());
    errno = 0;
    int status = run_argv(argv, out, timeout, ppid);
    // The logged commands start daemons: one that cannot run is said in the log too.
    if (status == -1 && argv && argv[0])
        vl_loginfo("exec", "cannot run %s: %s", argv[0], strerror(errno ? errno : EIO));
    return status;
}

int eval_argv(const std::vector<std::string> &argv) {
    return run_argv(c_argv(argv).data(), nullptr, 0, nullptr);
}

int log_eval_argv(const std::vector<std::string> &argv) {
    return _log_evalpid(c_argv(argv).data(), nullptr, 0, nullptr);
}

int eval_argv_silence(const std::vector<std::string> &argv) {
    return run_argv(c_argv(argv).data(), ">/dev/null", 0, nullptr);
}

int eval_argv_input(const std::vector<std::string> &argv, std::string_view input, const char *out) {
    // The whole input waits in the pipe before the child starts, so the
    // child's reading never blocks us and an early exit raises no SIGPIPE.
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return -1;
    const long capacity = fcntl(in[1], F_GETPIPE_SZ);
    ssize_t written = input.size() < static_cast<size_t>(capacity > 0 ? capacity : 4096)
                          ? write(in[1], input.data(), input.size())
                          : -1;
    close(in[1]);
    if (written != static_cast<ssize_t>(input.size())) {
        close(in[0]);
        errno = E2BIG;
        return -1;
    }
    int status = run_argv(c_argv(argv).data(), out, 0, nullptr, in[0]);
    close(in[0]);
    return status;
}

int sysprintf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string cmdline = vl_vsprintf(fmt, ap);
    va_end(ap);
    return run_shell(cmdline);
}

int vl_system(const char *cmdline) {
    return cmdline ? run_shell(cmdline) : -1;
}
