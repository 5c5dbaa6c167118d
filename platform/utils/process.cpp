// Processes by name, from /proc/<pid>/stat (comm, state) and
// /proc/<pid>/cmdline (argv[0]).
#include "platform/utils/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// Reads up to size-1 bytes of a small /proc file; the length read, -1 on failure.
ssize_t read_small(const char *path, char *buf, size_t size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t n = read(fd, buf, size - 1);
    close(fd);
    if (n >= 0)
        buf[n] = '\0';
    return n;
}

// True when the process runs (is no zombie) under that name.
bool process_named(const char *pid_dir, std::string_view name) {
    char path[64];
    char buf[512];
    snprintf(path, sizeof path, "/proc/%s/stat", pid_dir);
    ssize_t n = read_small(path, buf, sizeof buf);
    if (n <= 0)
        return false;
    // "pid (comm) S ...": comm may itself hold ")" or blanks; it ends at the last ")".
    std::string_view stat(buf, static_cast<size_t>(n));
    size_t open_paren = stat.find('(');
    size_t close_paren = stat.rfind(')');
    if (open_paren == std::string_view::npos || close_paren == std::string_view::npos ||
        close_paren < open_paren || close_paren + 2 >= stat.size())
        return false;
    char state = stat[close_paren + 2];
    if (state == 'Z' || state == 'X')
        return false;
    if (stat.substr(open_paren + 1, close_paren - open_paren - 1) == name)
        return true;

    snprintf(path, sizeof path, "/proc/%s/cmdline", pid_dir);
    n = read_small(path, buf, sizeof buf);
    if (n <= 0)
        return false;  // kernel threads have no command line
    std::string_view argv0(buf);  // ends at the first NUL
    size_t slash = argv0.rfind('/');
    if (slash != std::string_view::npos)
        argv0.remove_prefix(slash + 1);
    return argv0 == name;
}

}  // namespace

std::vector<pid_t> pidsof(const char *name) {
    std::vector<pid_t> pids;
    if (!name || !*name)
        return pids;
    DIR *proc = opendir("/proc");
    if (!proc)
        return pids;
    while (const dirent *e = readdir(proc)) {
        char *end = nullptr;
        long pid = strtol(e->d_name, &end, 10);
        if (pid > 0 && *end == '\0' && process_named(e->d_name, name))
            pids.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    std::sort(pids.begin(), pids.end());
    return pids;
}

bool pid_is_named(pid_t pid, const char *name) {
    if (pid <= 0 || !name || !*name)
        return false;
    char dir[24];
    snprintf(dir, sizeof dir, "%d", static_cast<int>(pid));
    return process_named(dir, name);
}

pid_t pidof(const char *name) {
    std::vector<pid_t> pids = pidsof(name);
    return pids.empty() ? -1 : pids.front();
}

int killall(const char *name, int sig) {
    int signalled = 0;
    for (pid_t pid : pidsof(name))
        if (kill(pid, sig) == 0)
            ++signalled;
    return signalled;
}

int kill_pid(pid_t pid, int sig) { return pid > 0 && kill(pid, sig) == 0 ? 0 : -1; }
