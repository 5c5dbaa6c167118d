/*
 * Sends text to a reading daemon, having first made sure that what was opened is a pipe.
 */
#include "platform/utils/fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int write_fifo(const char *path, std::string_view text) {
    int fd = path ? open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd < 0)
        return -1;
    struct stat st {};
    int rc = -1;
    // A regular file opens for writing too, so the type is checked on the descriptor; a partial
    // write counts as failure.
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode))
        rc = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : -1;
    else
        errno = EINVAL;
    int saved = errno;
    close(fd);
    errno = saved;
    return rc;
}
