/*
 * Opens a file for writing in two stages: the open itself changes no existing content, then the
 * descriptor is examined and only an accepted file is truncated. Checking the descriptor instead
 * of the path means the file checked is the file written.
 */
#include "platform/utils/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// errno for a file root must not write into, 0 for one it may.
int refusal(const struct stat &st) {
    if (S_ISCHR(st.st_mode)) return 0;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return EPERM;
    if (st.st_uid != geteuid()) return EPERM;
    return S_ISREG(st.st_mode) && st.st_nlink > 1 ? EPERM : 0;
}

int fail_with(int fd, int err) {
    // close() may change errno, so the wanted value is set after it.
    close(fd);
    errno = err;
    return -1;
}

}  // namespace

int open_own_file(const char *path, OwnFileWrite how, mode_t mode) {
    if (!path || !*path) {
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK: a FIFO planted under the name must not hang the open.
    int flags = O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    flags |= how == OwnFileWrite::ReadWrite ? O_RDWR : O_WRONLY;
    if (how == OwnFileWrite::Append) flags |= O_APPEND;
    int fd = open(path, flags, mode);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) return fail_with(fd, errno);
    if (int err = refusal(st)) return fail_with(fd, err);
    // The flag was only for the open; callers get a descriptor whose writes block.
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return fail_with(fd, errno);
    if (how == OwnFileWrite::Truncate && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) return fail_with(fd, errno);
    return fd;
}

bool own_script(const char *path) {
    struct stat st;
    if (!path || lstat(path, &st) != 0) return false;
    // 022 covers the write bits of group and others: mode 0755 passes, 0775 does not.
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 && (st.st_mode & 022) == 0;
}
