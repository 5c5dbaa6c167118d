// Kernel-released file locks: the wait bounded per holder, and lock files
// that are not the caller's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <thread>

#include "platform/utils/file_lock.h"
#include "tests/platform/utils_test_support.h"

using utils_test::TempDir;

namespace {

using Clock = std::chrono::steady_clock;

// A child that takes the lock, marks it as its holding, and keeps it for
// `turns` seconds; with new_holder_each_second it marks a new holding every
// second (as events taking their turn one after another do).
pid_t hold(const std::string &path, int turns, bool new_holder_each_second) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        int fd = lock_file_wait(path.c_str(), 0);
        if (fd < 0) _exit(1);
        lock_file_mark_holder(fd);
        if (write(ready[1], "x", 1) != 1) _exit(1);
        for (int i = 0; i < turns; ++i) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (new_holder_each_second) lock_file_mark(fd, ("holder " + std::to_string(i) + "\n").c_str());
        }
        _exit(0);
    }
    close(ready[1]);
    char c;
    ssize_t n = read(ready[0], &c, 1);
    close(ready[0]);
    return n == 1 ? pid : -1;
}

bool ended(pid_t pid) {
    int status;
    return waitpid(pid, &status, WNOHANG) == pid;
}

TEST(FileLock, WaitIsCountedPerHolder) {
    TempDir tmp;
    std::string path = tmp / "lock";
    // Five holdings of a second each: longer than the bound in all, each within it.
    pid_t holder = hold(path, 5, true);
    ASSERT_GT(holder, 0);
    int fd = lock_file_wait_turn(path.c_str(), 3);
    EXPECT_GE(fd, 0) << "gave up while the holders took their turns: " << strerror(errno);
    EXPECT_TRUE(utils_test::wait_until([&] { return ended(holder); })) << "got the lock before the holder ended";
    unlock_file(fd);
}

TEST(FileLock, HolderKeepingTheLockIsGoneAround) {
    TempDir tmp;
    std::string path = tmp / "lock";
    pid_t holder = hold(path, 8, false);
    ASSERT_GT(holder, 0);
    auto start = Clock::now();
    int fd = lock_file_wait_turn(path.c_str(), 3);
    double waited = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_GE(waited, 3.0);
    EXPECT_FALSE(ended(holder)) << "the wait outlasted the holder";
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    // The kernel gave the lock back with the holder.
    fd = lock_file_wait_turn(path.c_str(), 0);
    EXPECT_GE(fd, 0);
    unlock_file(fd);
}

TEST(FileLock, FilesThatAreNotOurOwnAreNotUsed) {
    ASSERT_EQ(geteuid(), 0u) << "the tests run as root";
    TempDir tmp;
    std::string foreign = tmp / "foreign", link = tmp / "link";
    utils_test::spit(foreign, "");
    ASSERT_EQ(chown(foreign.c_str(), 1000, 1000), 0);
    ASSERT_EQ(symlink((tmp / "target").c_str(), link.c_str()), 0);
    for (const std::string &path : {foreign, link}) {
        for (int (*wait)(const char *, int) : {lock_file_wait, lock_file_wait_turn}) {
            errno = 0;
            EXPECT_EQ(wait(path.c_str(), 0), -1) << path;
            EXPECT_NE(errno, EWOULDBLOCK) << path;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(tmp / "target")) << "the link was followed";
}

}  // namespace
