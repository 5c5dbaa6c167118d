/*
 * Reads a fixed-size block with pread, looping over short reads and retrying when a signal
 * interrupts one.
 */
#include "platform/utils/rawio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

std::optional<std::string> read_bytes_at(const char *path, off_t offset, size_t count) {
    int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) return std::nullopt;
    std::string bytes(count, '\0');
    size_t got = 0;
    while (got < count) {
        ssize_t n = pread(fd, bytes.data() + got, count - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        // End of file or an error leaves got below count, and the partial data is then dropped.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got != count) return std::nullopt;
    return bytes;
}
