/*
 * Takes exclusive flock locks by polling, so that a wait can end at a deadline. Both public waits
 * share one loop and differ only in whether a change of the file's content restarts the clock. The
 * descriptor they return stands for the lock: the holder marks the file through it and ends with
 * unlock_file.
 */
#include "platform/utils/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/utils/own_file.h"

namespace {

constexpr long POLL_NS = 20 * 1000 * 1000;
constexpr size_t MARK_MAX = 64;

double now_seconds() {
    // The monotonic clock keeps a change of the system time from stretching or cutting a wait.
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string read_mark(int fd) {
    char buf[MARK_MAX];
    ssize_t n = pread(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

int lock_wait(const char *path, int wait_seconds, bool per_holder) {
    int fd = open_own_file(path, OwnFileWrite::ReadWrite, 0600);
    if (fd < 0)
        return -1;
    double deadline = now_seconds() + wait_seconds;
    std::string holder = per_holder ? read_mark(fd) : "";
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            int err = errno;
            close(fd);
            errno = err;
            return -1;
        }
        if (per_holder) {
            std::string now_held_by = read_mark(fd);
            // A new mark means the lock changed hands. With a wait of 10 seconds, a change seen at
            // second 8 moves the deadline to second 18; a holder that writes no mark goes
            // unnoticed.
            if (now_held_by != holder) {
                holder = now_held_by;
                deadline = now_seconds() + wait_seconds;
            }
        }
        // Checked after the attempt, so a wait of 0 still tries the lock once.
        if (now_seconds() >= deadline) {
            close(fd);
            errno = EWOULDBLOCK;
            return -1;
        }
        struct timespec pause = {0, POLL_NS};
        nanosleep(&pause, nullptr);
    }
    return fd;
}

}  // namespace

int lock_file_wait(const char *path, int wait_seconds) { return lock_wait(path, wait_seconds, false); }

int lock_file_wait_turn(const char *path, int wait_seconds) { return lock_wait(path, wait_seconds, true); }

void lock_file_mark(int fd, const char *content) {
    if (fd < 0)
        return;
    size_t len = strlen(content);
    if (ftruncate(fd, 0) == 0) {
        ssize_t ignored = pwrite(fd, content, len, 0);
        (void)ignored;
    }
}

void lock_file_mark_holder(int fd) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char mark[MARK_MAX];
    // The time beside the process id tells apart two holdings by the same process.
    snprintf(mark, sizeof mark, "%ld %lld.%09ld\n", static_cast<long>(getpid()), static_cast<long long>(ts.tv_sec),
             ts.tv_nsec);
    lock_file_mark(fd, mark);
}

void unlock_file(int fd) {
    if (fd < 0)
        return;
    flock(fd, LOCK_UN);
    close(fd);
}
