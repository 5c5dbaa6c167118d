#include "platform/utils/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/utils/own_file.h"

namespace {

constexpr long POLL_NS = 20 * 1000 * 1000;

double now_seconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int lock_file_wait(const char *path, int wait_seconds) {
    int fd = open_own_file(path, OwnFileWrite::ReadWrite, 0600);
    if (fd < 0)
        return -1;
    double deadline = now_seconds() + wait_seconds;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        if (now_seconds() >= deadline) {
            close(fd);
            return -1;
        }
        struct timespec pause = {0, POLL_NS};
        nanosleep(&pause, nullptr);
    }
    return fd;
}

void lock_file_mark(int fd, const char *content) {
    if (fd < 0)
        return;
    size_t len = strlen(content);
    if (ftruncate(fd, 0) == 0) {
        ssize_t ignored = pwrite(fd, content, len, 0);
        (void)ignored;
    }
}

void unlock_file(int fd) {
    if (fd < 0)
        return;
    flock(fd, LOCK_UN);
    close(fd);
}
