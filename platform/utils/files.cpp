// Files: existence tests, whole-file replacement, reading, directory trees.
#include "platform/utils/files.h"

#include <fcntl.h>
#include <net/if.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/utils/log.h"
#include "platform/utils/own_file.h"

namespace {

int write_all(int fd, const char *data, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    return 0;
}

// Creates a fresh temporary file beside path (".NAME.PID.N", hidden so that
// daemons reading a whole folder skip it); its name goes into tmp.
int create_temp_beside(const std::string &path, mode_t mode, std::string &tmp) {
    static unsigned counter = 0;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = dir + "." + base + "." + std::to_string(getpid()) + "." + std::to_string(counter++);
        int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Whether an existing folder may be used: always, unless its parent is a
// shared folder (others may create names there, as in /tmp) and the name is
// not this user's (or root's): a folder or link planted by another user
// before we came would let that user put files where we read ours.
bool trusted_in_shared_parent(const std::string &path) {
    size_t slash = path.rfind('/');
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    struct stat dir, entry;
    if (stat(parent.c_str(), &dir) != 0 || !(dir.st_mode & S_IWOTH))
        return true;
    return lstat(path.c_str(), &entry) == 0 && (entry.st_uid == geteuid() || entry.st_uid == 0);
}

// Renames an untrusted name out of the way (root may, even in a sticky
// folder); what it holds is left for inspection, never used or deleted.
int move_aside(const std::string &path) {
    for (int n = 0; n < 100; ++n) {
        std::string aside = path + ".untrusted." + std::to_string(getpid()) + "." + std::to_string(n);
        if (rename(path.c_str(), aside.c_str()) == 0) {
            vl_loginfo("files", "%s belonged to another user; moved to %s", path.c_str(), aside.c_str());
            return 0;
        }
        if (errno != EEXIST && errno != ENOTEMPTY && errno != EISDIR && errno != ENOTDIR)
            return -1;
    }
    return -1;
}

}  // namespace

bool f_exists(const char *path) {
    return path && access(path, F_OK) == 0;
}

bool ifexists(const char *ifname) {
    return ifname && *ifname && if_nametoindex(ifname) != 0;
}

int write_file_atomic(const char *path, std::string_view content, mode_t mode) {
    if (!path || !*path)
        return -1;
    std::string tmp;
    int fd = create_temp_beside(path, mode, tmp);
    if (fd < 0)
        return -1;
    bool ok = write_all(fd, content.data(), content.size()) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && rename(tmp.c_str(), path) == 0)
        return 0;
    int err = errno;
    unlink(tmp.c_str());
    errno = err;
    return -1;
}

void log_file_failure(const char *facility, const char *what, const char *operation, const char *path) {
    int err = errno ? errno : EIO;
    fprintf(stderr, "%s: %s\n", path, strerror(err));
    vl_loginfo(facility, "%s: cannot %s %s: %s", what, operation, path, strerror(err));
    errno = err;
}

int write_file_or_log(const char *facility, const char *what, const char *path, std::string_view content,
                      mode_t mode) {
    if (write_file_atomic(path, content, mode) == 0)
        return 0;
    log_file_failure(facility, what, "write", path);
    return -1;
}

std::optional<std::string> read_file(const char *path) {
    int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
        return std::nullopt;
    std::string content;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        content.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return content;
}

int writestr(const char *path, std::string_view text) {
    int fd = path ? open_own_file(path, OwnFileWrite::Truncate, 0644) : -1;
    if (fd < 0)
        return -1;
    bool ok = write_all(fd, text.data(), text.size()) == 0;
    return close(fd) == 0 && ok ? 0 : -1;
}

int mkdir_p(const char *path, mode_t mode) {
    if (!path || !*path)
        return -1;
    std::string p(path);
    for (size_t pos = p.find('/', 1);; pos = p.find('/', pos + 1)) {
        std::string part = p.substr(0, pos);
        if (mkdir(part.c_str(), mode) != 0) {
            if (errno != EEXIST)
                return -1;
            if (!trusted_in_shared_parent(part) && (move_aside(part) != 0 || mkdir(part.c_str(), mode) != 0))
                return -1;
        }
        if (pos == std::string::npos)
            break;
    }
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}
