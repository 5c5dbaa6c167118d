// The sandbox's life cycle and the commands run inside it.
#include "tests/harness/sandbox.h"

#include <ftw.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/harness/host_command.h"
#include "tests/harness/inside_files.h"
#include "tests/harness/layout.h"

namespace harness {

namespace {

const std::string VSANDBOX = std::string(VELMAR_BIN_DIR) + "/vsandbox";

std::string joined(const std::vector<std::string> &argv) {
    std::string text;
    for (const auto &a : argv) text += (text.empty() ? "" : " ") + a;
    return text;
}

// vsandbox's own failures (not the command's) start its message with "vsandbox: ".
bool launcher_failed(const RunResult &r) {
    return (r.status == 125 || r.status == 126 || r.status == 127) &&
           r.err.rfind("vsandbox: ", 0) == 0;
}

std::vector<std::string> launcher_args(const char *command, pid_t init,
                                       const std::map<std::string, std::string> &env) {
    std::vector<std::string> args = {VSANDBOX, command, std::to_string(init)};
    for (const auto &[key, value] : env) {
        args.push_back("--env");
        args.push_back(key + "=" + value);
    }
    return args;
}

// Waits until the sandbox's init has ended. This process is a subreaper, so
// the init is its child once the launcher has exited, and so is any process
// inside whose parent outside (a launcher) died first: the kernel finishes
// the init only once those are reaped, so every child that has ended is.
void wait_for_end(pid_t init) {
    Fd ended(static_cast<int>(syscall(SYS_pidfd_open, init, 0)));
    if (!ended.ok()) return;  // already gone
    for (int i = 0; i < 1500; ++i) {  // 30 s
        for (pid_t pid; (pid = waitpid(-1, nullptr, WNOHANG)) > 0;)
            if (pid == init) return;
        pollfd p{ended.get(), POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            waitpid(init, nullptr, WNOHANG);  // when it is not our child, nothing to reap
            return;
        }
    }
    ADD_FAILURE() << "sandbox: the init " << init << " did not end";
}

int remove_entry(const char *path, const struct stat *, int, FTW *) {
    return ::remove(path) == 0 || errno == ENOENT ? 0 : -1;
}

}  // namespace

void poll_sleep_ms(int ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

Sandbox::Sandbox() {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const char *tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmar-sandbox-XXXXXX";
    if (mkdtemp(path.data()) == nullptr) {
        ADD_FAILURE() << "sandbox: cannot create " << path << ": " << strerror(errno);
        return;
    }
    root_ = path;
    RunResult r = run_host({VSANDBOX, "start", "--bin", VELMAR_BIN_DIR, "--owner",
                            std::to_string(getpid()), root_});
    if (r.status != 0 || atoi(r.out.c_str()) <= 0) {
        ADD_FAILURE() << "sandbox: cannot start (status " << r.status << "): " << r.err;
        return;
    }
    init_pid_ = atoi(r.out.c_str());
    install_image();
}

Sandbox::~Sandbox() {
    if (init_pid_ > 0) {
        kill(init_pid_, SIGKILL);  // the kernel ends every process inside with it
        wait_for_end(init_pid_);
    }
    if (root_.empty()) return;
    const char *keep = getenv("VELMAR_KEEP_SANDBOX");
    if (keep && strcmp(keep, "1") == 0) {
        fprintf(stderr, "sandbox: kept the private root %s\n", root_.c_str());
        return;
    }
    // The mounts lived in the sandbox's mount namespace: on the host this is a
    // plain tree. Symlinks are removed, not followed, and no other file
    // system is entered.
    nftw(root_.c_str(), remove_entry, 64, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

std::string Sandbox::host_path(std::string_view inside) const {
    return root_ + (inside.empty() || inside.front() != '/' ? "/" : "") + std::string(inside);
}

RunResult Sandbox::run(const std::vector<std::string> &argv,
                       const std::map<std::string, std::string> &env,
                       std::string_view input) const {
    if (init_pid_ <= 0 || argv.empty()) {
        ADD_FAILURE() << "sandbox: cannot run \"" << joined(argv) << "\": "
                      << (argv.empty() ? "empty command" : "the sandbox did not start");
        return {-1, "", "sandbox not running"};
    }
    std::vector<std::string> args = launcher_args("run", init_pid_, env);
    args.push_back("--");
    args.insert(args.end(), argv.begin(), argv.end());
    RunResult r = run_host(args, input);
    if (launcher_failed(r)) ADD_FAILURE() << "sandbox: \"" << joined(argv) << "\": " << r.err;
    return r;
}

RunResult Sandbox::sh(const std::string &script) const {
    return run({"/bin/sh", "-c", script});
}

pid_t Sandbox::spawn(const std::vector<std::string> &argv,
                     const std::map<std::string, std::string> &env) const {
    if (init_pid_ <= 0 || argv.empty()) {
        ADD_FAILURE() << "sandbox: cannot spawn \"" << joined(argv) << "\"";
        return -1;
    }
    std::vector<std::string> args = launcher_args("spawn", init_pid_, env);
    args.insert(args.end(), {"--log", layout::SPAWN_LOG, "--"});
    args.insert(args.end(), argv.begin(), argv.end());
    RunResult r = run_host(args);
    pid_t pid = atoi(r.out.c_str());
    if (r.status != 0 || pid <= 0) {
        ADD_FAILURE() << "sandbox: cannot spawn \"" << joined(argv) << "\": " << r.err;
        return -1;
    }
    return pid;
}

}  // namespace harness
