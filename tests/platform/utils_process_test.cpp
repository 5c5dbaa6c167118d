// Process lookup by name against children started under chosen names.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include "platform/utils/process.h"
#include "platform/utils/files.h"
#include "tests/platform/utils_test_support.h"

using utils_test::wait_until;

namespace {

// A child process that runs until killed: either `sleep` exec'd with a chosen
// argv[0], or a fork of this test that renamed itself (comm).
class Child {
public:
    // The kernel takes a process's short name from the program file, so this child is "sleep"
    // there, while its command line begins with argv0. The two can thus be told apart.
    static Child with_argv0(const char *argv0) {
        pid_t pid = fork();
        if (pid == 0) {
            const char *argv[] = {argv0, "30", nullptr};
            execvp("sleep", const_cast<char *const *>(argv));
            // Reached only if exec fails; without it the child would go on running the tests as a
            // second copy.
            _exit(127);
        }
        return Child(pid);
    }
    // No exec here, so the command line stays that of the test program and only the kernel's name
    // changes. The kernel keeps 15 characters of it, which the names used below fit into.
    static Child with_comm(const char *comm) {
        pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_NAME, comm);
            // pause returns once a signal handler has run, and the loop sends the child back to
            // sleep.
            for (;;)
                pause();
        }
        return Child(pid);
    }
    // The source gives up its pid, or both destructors would kill and wait for the same child.
    Child(Child &&o) noexcept : pid_(o.pid_) { o.pid_ = -1; }
    ~Child() {
        // After reap the pid is -1 and nothing is sent. The number may belong to another process
        // by then, and kill with -1 would signal every process it may reach.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            reap();
        }
    }
    pid_t pid() const { return pid_; }
    // Waits for the end; the wait status.
    int reap() {
        int wstatus = 0;
        waitpid(pid_, &wstatus, 0);
        pid_ = -1;
        return wstatus;
    }

private:
    explicit Child(pid_t pid) : pid_(pid) {}
    pid_t pid_;
};

std::string seen(const char *name) {
    std::string s = std::string("pidsof(") + name + "):";
    for (pid_t p : pidsof(name))
        s += " " + std::to_string(p);
    return s;
}

// Looks for one pid among all matches, since other processes called "sleep" may be running on the
// machine.
bool runs_as(const char *name, pid_t pid) {
    for (pid_t p : pidsof(name))
        if (p == pid)
            return true;
    return false;
}

TEST(Process, FindsAProcessByTheBaseNameOfArgv0) {
    Child c = Child::with_argv0("/opt/velmar/velmar-argv0-test");
    // Between fork and exec the child still looks like the test program, hence the wait rather
    // than a single look.
    ASSERT_TRUE(wait_until([&] { return pidof("velmar-argv0-test") == c.pid(); })) << seen("velmar-argv0-test");
    EXPECT_TRUE(runs_as("sleep", c.pid()));  // the kernel's name is the program's
    // A full path matches nothing, even when it is exactly the child's argv[0].
    EXPECT_EQ(pidof("/opt/velmar/velmar-argv0-test"), -1);
}

TEST(Process, FindsAProcessByItsKernelName) {
    Child c = Child::with_comm("velmar_comm");
    ASSERT_TRUE(wait_until([&] { return pidof("velmar_comm") == c.pid(); })) << seen("velmar_comm");
    EXPECT_EQ(pidof("velmar_com"), -1);
}

TEST(Process, PidofIsTheLowestOfSeveralAndPidsofListsAll) {
    Child a = Child::with_argv0("velmar-twin");
    Child b = Child::with_argv0("velmar-twin");
    ASSERT_TRUE(wait_until([&] { return pidsof("velmar-twin").size() == 2; })) << seen("velmar-twin");
    // Pids can wrap around, so the child started first need not have the lower one.
    std::vector<pid_t> want = {std::min(a.pid(), b.pid()), std::max(a.pid(), b.pid())};
    EXPECT_EQ(pidsof("velmar-twin"), want);
    EXPECT_EQ(pidof("velmar-twin"), want[0]);
}

TEST(Process, ZombiesNeverMatch) {
    Child c = Child::with_comm("velmar_zombie");
    ASSERT_TRUE(wait_until([&] { return pidof("velmar_zombie") == c.pid(); })) << seen("velmar_zombie");
    // Killed but not yet waited for, the child stays a zombie until c is destroyed, which keeps
    // its /proc entry there to read.
    kill(c.pid(), SIGKILL);
    std::string stat_path = "/proc/" + std::to_string(c.pid()) + "/stat";
    ASSERT_TRUE(wait_until([&] {
        auto stat = read_file(stat_path.c_str());
        // In the stat file the state letter follows the name in parentheses, so ") Z " marks a
        // zombie.
        return stat && stat->find(") Z ") != std::string::npos;
    })) << read_file(stat_path.c_str()).value_or("(gone)");
    EXPECT_EQ(pidof("velmar_zombie"), -1);
}

TEST(Process, KillallSignalsEveryMatchAndCountsThem) {
    Child a = Child::with_comm("velmar_victim");
    Child b = Child::with_argv0("velmar_victim");
    // One victim matches by its kernel name and the other by argv[0]; killall has to count both.
    ASSERT_TRUE(wait_until([&] { return pidsof("velmar_victim").size() == 2; })) << seen("velmar_victim");
    EXPECT_EQ(killall("velmar_victim", SIGTERM), 2);
    for (Child *c : {&a, &b}) {
        // Reaping here also removes the zombies, so the last killall has nothing left to find.
        int wstatus = c->reap();
        EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGTERM) << wstatus;
    }
    EXPECT_EQ(killall("velmar_victim", SIGTERM), 0);
}

TEST(Process, UnknownOrEmptyNamesMatchNothing) {
    EXPECT_EQ(pidof("velmar-nobody-runs-this"), -1);
    EXPECT_EQ(pidof(""), -1);
    EXPECT_EQ(pidof(nullptr), -1);
    EXPECT_EQ(killall("velmar-nobody-runs-this", SIGTERM), 0);
}

}  // namespace
