#include "core/daemon_control.h"

#include <unistd.h>

#include <csignal>

#include "platform/nvram/nvram.h"
#include "platform/utils/log.h"
#include "platform/utils/process.h"

namespace {

// The SIGTERM wait: at most 20 sleeps of 0.1 s (2 s), none when the process
// is already gone at the first look.
constexpr int TERM_SLEEPS = 20;
constexpr useconds_t TERM_POLL_US = 100000;

// After SIGKILL the kernel still needs a moment to end the process (on one
// CPU the killed process may not even have run yet), so an immediate look
// could report a process that is about to vanish. A short bounded grace lets
// the final answer be the true one.
constexpr int KILL_CHECKS = 10;
constexpr useconds_t KILL_POLL_US = 10000;

bool running(const char *name) { return pidof(name) > 0; }

// Looks for `name` until none is left, sleeping `interval` after each look
// that still finds one, at most `sleeps` times; false when it outlasted them.
bool gone_within(const char *name, int sleeps, useconds_t interval) {
    for (int found = 0; running(name); ++found) {
        if (found == sleeps) return false;
        usleep(interval);
    }
    return true;
}

}  // namespace

int stop_process(const char *name, const char *description) {
    if (nvram_matchi("console_debug", 1)) vl_loginfo(name, "%s trying to stop", description);
    if (!running(name)) return STOP_NOT_RUNNING;

    killall(name, SIGTERM);
    gone_within(name, TERM_SLEEPS, TERM_POLL_US);

    if (running(name)) {
        vl_loginfo(name, "%s hanging, send SIGKILL", description);
        killall(name, SIGKILL);
        if (!gone_within(name, KILL_CHECKS, KILL_POLL_US)) {
            vl_loginfo(name, "%s still running after SIGKILL", description);
            return STOP_STILL_RUNNING;
        }
    }
    vl_loginfo(name, "%s successfully stopped", description);
    return STOP_DONE;
}

int reload_process(const char *name) {
    pid_t pid = pidof(name);
    if (pid <= 0) return -1;
    kill_pid(pid, SIGHUP);  // that one process, not every one of the name
    vl_loginfo(name, "config reloaded");
    return 0;
}
