// Small helpers for the platform utility tests: a private temporary folder,
// a body run in a forked child (for process-wide state such as namespaces,
// signal handlers and the once-per-process caches), and bounded polling.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace utils_test {

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/velmar-utils-test.XXXXXX";
        if (!mkdtemp(tmpl))
            abort();
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spit(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The exit status of a wait status word: the code, or 128+N when killed by N.
inline int exit_code(int wstatus) {
    if (WIFEXITED(wstatus))
        return WEXITSTATUS(wstatus);
    return WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus) : -1;
}

struct ChildResult {
    int status = -1;     // exit code, 128+N when killed by signal N
    std::string report;  // what the body returned
};

// Runs body in a forked child; the text it returns comes back as report.
inline ChildResult run_in_child(const std::function<std::string()> &body) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string report = body();
        size_t off = 0;
        while (off < report.size()) {
            ssize_t n = write(fds[1], report.data() + off, report.size() - off);
            if (n <= 0)
                break;
            off += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    ChildResult result;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            result.report.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    result.status = exit_code(wstatus);
    return result;
}

// Polls cond every 10 ms for at most timeout_ms; true when it held.
inline bool wait_until(const std::function<bool()> &cond, int timeout_ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace utils_test
