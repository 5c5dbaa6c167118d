/*
 * Starts a host program with three pipes as its standard streams and gathers its output and exit
 * status. run_host blocks SIGPIPE, forks, and lets exec_child turn the child into the program
 * while exchange moves the data in the parent. exchange polls the pipes together with a pidfd, so
 * a large input and a large output cannot block each other, and the child's end wakes the loop.
 * The status is reaped after that.
 */
#include "tests/harness/host_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace harness {

namespace {

struct Pipe {
    int read_end = -1, write_end = -1;
    bool open() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        read_end = fds[0];
        write_end = fds[1];
        return true;
    }
};

// The -1 makes a second close harmless, and poll skips negative descriptors, so a closed pipe
// drops out of exchange's loop.
void close_fd(int &fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

[[noreturn]] void exec_child(const std::vector<std::string> &argv, Pipe in, Pipe out, Pipe err,
                             const sigset_t &mask) {
    dup2(in.read_end, 0);
    dup2(out.write_end, 1);
    dup2(err.write_end, 2);
    // The blocked mask survives fork and execv, so without this the program would run with SIGPIPE
    // blocked.
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    std::vector<char *> args;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    dprintf(2, "cannot run %s: %s\n", args[0], strerror(errno));
    _exit(127);
}

// Appends what fd holds now; closes it at its end.
void drain(int &fd, std::string &into) {
    char buf[65536];
    while (fd >= 0) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) into.append(buf, static_cast<size_t>(n));
        else if (n < 0 && errno == EAGAIN) return;
        else if (n == 0 || errno != EINTR) close_fd(fd);
    }
}

// Feeds input and collects both outputs until the child has ended: a daemon
// the command left running may hold the pipes open much longer.
void exchange(pid_t child, std::string_view input, int &to_child, int &from_out, int &from_err,
              RunResult &r) {
    int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    for (int fd : {to_child, from_out, from_err}) fcntl(fd, F_SETFL, O_NONBLOCK);
    if (input.empty()) close_fd(to_child);
    for (;;) {
        pollfd fds[4] = {{to_child, POLLOUT, 0}, {from_out, POLLIN, 0}, {from_err, POLLIN, 0},
                         {ended, POLLIN, 0}};
        if (poll(fds, 4, -1) < 0 && errno != EINTR) break;
        if (fds[0].revents != 0) {
            ssize_t n = write(to_child, input.data(), input.size());
            if (n > 0) input.remove_prefix(static_cast<size_t>(n));
            if (n < 0 && errno != EAGAIN) input = {};  // it stopped reading
            if (input.empty()) close_fd(to_child);
        }
        if (fds[1].revents != 0) drain(from_out, r.out);
        if (fds[2].revents != 0) drain(from_err, r.err);
        if (fds[3].revents != 0 || (ended < 0 && from_out < 0 && from_err < 0)) break;
    }
    // Output may arrive between the last drain and the exit. The pipes are non-blocking, so this
    // returns on EAGAIN even while a daemon still holds the write end.
    drain(from_out, r.out);  // everything it wrote before it ended
    drain(from_err, r.err);
    for (int *fd : {&to_child, &from_out, &from_err, &ended}) close_fd(*fd);
}

}  // namespace

RunResult run_host(const std::vector<std::string> &argv, std::string_view input) {
    RunResult r;
    Pipe in, out, err;
    if (argv.empty() || !in.open() || !out.open() || !err.open()) {
        r.err = "cannot set up pipes";
        return r;
    }
    // A child that stops reading its input must not kill the test with SIGPIPE.
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);

    pid_t pid = fork();
    if (pid == 0) exec_child(argv, in, out, err, before);
    // The parent must drop the child's ends: while it held out.write_end itself, reading from out
    // would not reach end of file.
    close_fd(in.read_end);
    close_fd(out.write_end);
    close_fd(err.write_end);
    if (pid < 0) {
        r.err = std::string("fork: ") + strerror(errno);
        close_fd(in.write_end);
        close_fd(out.read_end);
        close_fd(err.read_end);
    } else {
        exchange(pid, input, in.write_end, out.read_end, err.read_end, r);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A child killed by SIGKILL (9) reports 137, as a shell would; exit code 3 stays 3.
        r.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    // A SIGPIPE raised by a write in exchange is still pending here; it is taken off before the
    // old mask returns, or unblocking would deliver it.
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return r;
}

}  // namespace harness
