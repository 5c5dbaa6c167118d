// vlab: the lab router's command (bash lab/lab.sh runs it).
//
//   vlab up       brings the lab up, printing one line per step and then the
//                 report, and leaves it up: a keeper process holds it until
//                 `vlab down`
//   vlab status   the report of the running lab, read afresh
//   vlab exec NS [ARGV...]
//                 runs ARGV (default: a shell) in namespace NS of the running
//                 lab: router, isp, switch, lan1, lan2
//   vlab down     ends every process of the lab and removes its namespaces and
//                 its private root
//
// The lab's state (keeper pid, sandbox init pid, private root, report, the
// keeper's log) lives in STATE: $VELMAR_LAB_STATE, default /tmp/velmar-lab.
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lab/lab.h"

namespace {

std::string state_dir() {
    const char *dir = getenv("VELMAR_LAB_STATE");
    return dir && *dir ? dir : "/tmp/velmar-lab";
}
std::string state_file(const char *name) { return state_dir() + "/" + name; }

std::string read_text(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Written whole: a reader never sees half a file.
void write_text(const std::string &path, const std::string &text) {
    const std::string tmp = path + ".new";
    std::ofstream(tmp) << text;
    rename(tmp.c_str(), path.c_str());
}

pid_t read_pid(const char *name) { return static_cast<pid_t>(atoi(read_text(state_file(name)).c_str())); }
bool alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

bool write_all(int fd, const std::string &text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string step_line(const lab::Step &s) {
    char head[64];
    snprintf(head, sizeof head, "[%s] %-12s %6.2fs  ", s.ok ? " ok " : "FAIL", s.name.c_str(), s.seconds);
    return head + s.detail + "\n";
}

// The keeper: brings the lab up, reports through `out`, then holds the lab
// until SIGTERM (or SIGINT, SIGHUP); SIGUSR1 rewrites the report.
[[noreturn]] void keep(int out) {
    setsid();
    int log = open(state_file("keeper.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    write_text(state_file("keeper.pid"), std::to_string(getpid()) + "\n");
    int status = 0;
    {
        lab::Lab lab([&](const lab::Step &s) { write_all(out, step_line(s)); });
        if (!lab.ok()) {
            write_all(out, "lab up failed; messages of the sandbox: " + state_file("keeper.log") + "\n");
            status = 1;
        } else {
            write_text(state_file("init.pid"), std::to_string(lab.sandbox().init_pid()) + "\n");
            write_text(state_file("root"), lab.sandbox().root() + "\n");
            const std::string report = lab.report();
            write_text(state_file("report"), report);
            write_all(out, "\n" + report + "READY\n");
            close(out);
            sigset_t wanted;
            sigemptyset(&wanted);
            for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaddset(&wanted, sig);
            sigprocmask(SIG_BLOCK, &wanted, nullptr);
            for (int sig = 0; sig != SIGTERM && sig != SIGINT && sig != SIGHUP;) {
                if (sigwait(&wanted, &sig) != 0) break;
                if (sig == SIGUSR1) write_text(state_file("report"), lab.report());
            }
        }
    }  // the lab ends here: every process inside, the namespaces, the private root
    for (const char *name : {"keeper.pid", "init.pid", "root", "report"}) unlink(state_file(name).c_str());
    _exit(status);
}

int up() {
    if (alive(read_pid("keeper.pid"))) {
        fprintf(stderr, "vlab: the lab is already up (vlab status; vlab down)\n");
        return 1;
    }
    mkdir(state_dir().c_str(), 0755);
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return 1;
    fflush(stdout);
    pid_t keeper = fork();
    if (keeper < 0) return 1;
    if (keeper == 0) {
        close(pipe_fds[0]);
        keep(pipe_fds[1]);
    }
    close(pipe_fds[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        fwrite(buf, 1, static_cast<size_t>(n), stdout);
        fflush(stdout);
        got.append(buf, static_cast<size_t>(n));
    }
    if (got.find("READY\n") != std::string::npos) return 0;
    waitpid(keeper, nullptr, 0);
    fputs(read_text(state_file("keeper.log")).c_str(), stderr);
    return 1;
}

int status() {
    pid_t keeper = read_pid("keeper.pid");
    if (!alive(keeper)) {
        puts("the lab is down");
        return 3;
    }
    unlink(state_file("report").c_str());
    kill(keeper, SIGUSR1);
    for (int i = 0; i < 1000 && access(state_file("report").c_str(), F_OK) != 0; ++i) harness::poll_sleep_ms(20);
    printf("keeper %d, sandbox init %d, private root %s", keeper, read_pid("init.pid"),
           read_text(state_file("root")).c_str());
    fputs(read_text(state_file("report")).c_str(), stdout);
    return 0;
}

int remove_entry(const char *path, const struct stat *, int, FTW *) {
    return ::remove(path) == 0 || errno == ENOENT ? 0 : -1;
}

int down() {
    pid_t keeper = read_pid("keeper.pid");
    std::string root = read_text(state_file("root"));
    if (!root.empty() && root.back() == '\n') root.pop_back();
    if (alive(keeper)) {
        kill(keeper, SIGTERM);
        for (int i = 0; i < 1500 && alive(keeper); ++i) harness::poll_sleep_ms(20);
        if (alive(keeper)) kill(keeper, SIGKILL);  // its sandbox ends with it
    }
    // A keeper that was killed leaves its private root behind.
    if (!root.empty() && access(root.c_str(), F_OK) == 0)
        nftw(root.c_str(), remove_entry, 64, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    for (const char *name : {"keeper.pid", "init.pid", "root", "report"}) unlink(state_file(name).c_str());
    puts(keeper > 0 ? "lab down: every process of the lab ended, namespaces and private root removed"
                    : "the lab was not up");
    return 0;
}

int exec_in(int argc, char **argv) {
    pid_t init = read_pid("init.pid");
    if (argc < 3 || !alive(read_pid("keeper.pid")) || init <= 0) {
        fprintf(stderr, argc < 3 ? "usage: vlab exec NAMESPACE [ARGV...]\n" : "vlab: the lab is down\n");
        return 2;
    }
    const std::string ns = argv[2];
    std::vector<std::string> command(argv + 3, argv + argc);
    if (command.empty()) command = {"/bin/sh"};
    const std::string vsandbox = std::string(VELMAR_BIN_DIR) + "/vsandbox";
    std::vector<std::string> args = {vsandbox, "run", std::to_string(init), "--"};
    for (const std::string &a : lab::enter_argv(ns == "router" ? "" : ns, command)) args.push_back(a);
    std::vector<char *> c_args;
    for (auto &a : args) c_args.push_back(a.data());
    c_args.push_back(nullptr);
    execv(vsandbox.c_str(), c_args.data());
    perror(vsandbox.c_str());
    return 127;
}

int usage() {
    fputs("usage: vlab up | status | exec NAMESPACE [ARGV...] | down\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    if (command == "up" && argc == 2) return up();
    if (command == "status" && argc == 2) return status();
    if (command == "down" && argc == 2) return down();
    if (command == "exec") return exec_in(argc, argv);
    return usage();
}
