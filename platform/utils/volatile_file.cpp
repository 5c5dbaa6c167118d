/*
 * Fills a temporary file named after path and the process id, and renames it into place only once
 * write and close have succeeded.
 */
#include "platform/utils/volatile_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

int write_volatile_file(const char *path, std::string_view content, mode_t mode) {
    if (!path || !*path)
        return -1;
    std::string tmp = std::string(path) + ".new." + std::to_string(getpid());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0 && errno == EEXIST && unlink(tmp.c_str()) == 0)  // left by a crashed run of this pid
        fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return -1;
    const char *data = content.data();
    size_t left = content.size();
    // write may take fewer bytes than asked, so data and left advance by n.
    while (left > 0) {
        ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data += n;
        left -= static_cast<size_t>(n);
    }
    // close runs first, so the descriptor is released even after a short write.
    bool ok = close(fd) == 0 && left == 0;
    if (ok && rename(tmp.c_str(), path) == 0)
        return 0;
    // unlink may change errno.
    int err = errno;
    unlink(tmp.c_str());
    errno = err;
    return -1;
}
