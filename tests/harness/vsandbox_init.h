// The sandbox's init (pid 1 of its pid namespace).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/harness/layout.h"
#include "tests/harness/record_io.h"

namespace vsandbox {

// Reaps every process that ends inside (orphaned daemons are reparented to
// init), and records signals that processes inside send to init in
// /.harness/signals/init, as a router's init would get them from reboot or
// halt. Ends on SIGTERM from outside the sandbox or when the owner process
// (owner_fd: its pidfd, or -1) ends; the kernel then kills everything inside.
[[noreturn]] inline void run_init(int owner_fd) {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    int sigfd = signalfd(-1, &all, SFD_CLOEXEC);
    if (sigfd < 0) _exit(125);
    const std::string record = std::string(harness::layout::SIGNALS_DIR) + "/init";
    pollfd fds[2] = {{sigfd, POLLIN, 0}, {owner_fd, POLLIN, 0}};  // poll skips fd -1
    for (;;) {
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) _exit(0);
        signalfd_siginfo si;
        if (read(sigfd, &si, sizeof si) != sizeof si) continue;
        if (si.ssi_signo == SIGCHLD) {
            while (waitpid(-1, nullptr, WNOHANG) > 0) {
            }
        } else if (si.ssi_pid == 0) {  // sent from outside: only SIGTERM means something
            if (si.ssi_signo == SIGTERM) _exit(0);
        } else {
            harness::append_locked(record.c_str(), std::to_string(si.ssi_signo) + "\n");
        }
    }
}

}  // namespace vsandbox
