// A stand-in daemon for tests of starting, signalling and stopping.
//
//   fake_daemon --name NAME [--ignore-term] [--] [ARGS...]
//
// Runs as process NAME (argv[0] and the kernel's process name), writes its pid
// to /var/run/NAME.fake, appends the number of every signal it receives to
// /.harness/signals/NAME (one per line), and exits on SIGTERM unless
// --ignore-term was given. ARGS stay in its command line, for tests that match
// on it.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/harness/layout.h"
#include "tests/harness/record_io.h"

namespace {

using namespace harness;

// The first stage hands its options to the second through the environment,
// so that the daemon's own command line is "NAME ARGS...".
constexpr const char *NAME_VAR = "VELMAR_FAKE_DAEMON_NAME";
constexpr const char *IGNORE_TERM_VAR = "VELMAR_FAKE_DAEMON_IGNORE_TERM";

int usage() {
    fprintf(stderr, "usage: fake_daemon --name NAME [--ignore-term] [--] [ARGS...]\n");
    return 2;
}

int reexec_as(int argc, char **argv) {
    int i = 1;
    std::string name;
    bool ignore_term = false;
    for (; i < argc; ++i) {
        if (strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
            name = argv[++i];
        } else if (strcmp(argv[i], "--ignore-term") == 0) {
            ignore_term = true;
        } else {
            if (strcmp(argv[i], "--") == 0) ++i;
            break;
        }
    }
    if (name.empty() || name.find('/') != std::string::npos) return usage();
    setenv(NAME_VAR, name.c_str(), 1);
    setenv(IGNORE_TERM_VAR, ignore_term ? "1" : "0", 1);
    std::vector<char *> args{name.data()};
    for (; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv("/proc/self/exe", args.data());
    perror("fake_daemon: re-exec");
    return 126;
}

bool write_pid_file(const std::string &name) {
    const std::string path = std::string(layout::FAKE_PID_DIR) + "/" + name + ".fake";
    const std::string tmp = path + ".tmp";
    FILE *f = fopen(tmp.c_str(), "w");
    if (f == nullptr) return false;
    bool ok = fprintf(f, "%d\n", getpid()) > 0;
    ok = fclose(f) == 0 && ok;
    return ok && rename(tmp.c_str(), path.c_str()) == 0;  // readers see the whole pid
}

int run_daemon(const std::string &name, bool ignore_term) {
    prctl(PR_SET_NAME, name.c_str());
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);  // every signal is taken by sigwaitinfo below
    if (!write_pid_file(name)) {
        fprintf(stderr, "fake_daemon %s: cannot write its pid file: %s\n", name.c_str(),
                strerror(errno));
        return 1;
    }
    const std::string record = std::string(layout::SIGNALS_DIR) + "/" + name;
    for (;;) {
        int sig = sigwaitinfo(&all, nullptr);
        if (sig < 0) continue;
        append_locked(record.c_str(), std::to_string(sig) + "\n");
        if (sig == SIGTERM && !ignore_term) return 0;
    }
}

}  // namespace

int main(int argc, char **argv) {
    const char *name = getenv(NAME_VAR);
    if (name == nullptr) return reexec_as(argc, argv);
    const std::string own_name = name;
    const bool ignore_term = getenv(IGNORE_TERM_VAR) && strcmp(getenv(IGNORE_TERM_VAR), "1") == 0;
    unsetenv(NAME_VAR);
    unsetenv(IGNORE_TERM_VAR);
    return run_daemon(own_name, ignore_term);
}
