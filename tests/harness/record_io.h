// Appending whole records to the harness's files under an exclusive lock, so
// records of concurrent writers (shims called in parallel, several signals)
// never interleave.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace harness {

inline bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The file is created writable by every user inside: a daemon that dropped
// its privileges records its calls and signals too.
inline bool append_locked(const char *path, std::string_view record) {
    mode_t umask_before = ::umask(0);
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    ::umask(umask_before);
    if (fd < 0) return false;
    bool ok = ::flock(fd, LOCK_EX) == 0 && write_all(fd, record);
    ::close(fd);  // releases the lock
    return ok;
}

}  // namespace harness
