// stop_process and reload_process against fake daemons in the sandbox, run
// through the test tool daemonctl_tool (and the `ntpc` row's stop).
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/harness/sandbox.h"

namespace {

using harness::Sandbox;
using Lines = std::vector<std::string>;

constexpr const char *TOOL = "/.harness/bin/daemonctl_tool";

// The helper's result as the tool prints it.
std::string stop(const Sandbox &sb, const std::string &name, const std::string &description) {
    auto r = sb.run({TOOL, "stop", name, description});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

std::string reload(const Sandbox &sb, const std::string &name) {
    auto r = sb.run({TOOL, "reload", name});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

TEST(StopProcess, NotRunningReturnsZeroAndLogsNothing) {
    Sandbox sb;
    EXPECT_EQ(stop(sb, "idled", "daemon"), "0\n");
    EXPECT_EQ(sb.log_lines(), Lines{});

    sb.seed({{"console_debug", "1"}});
    EXPECT_EQ(stop(sb, "idled", "daemon"), "0\n");
    EXPECT_EQ(sb.log_lines(), Lines{"idled: daemon trying to stop"});
}

TEST(StopProcess, DaemonEndingOnTermNeedsNoKill) {
    Sandbox sb;
    pid_t pid = sb.fake_daemon("termd");
    EXPECT_EQ(stop(sb, "termd", "test daemon"), "1\n");
    EXPECT_FALSE(sb.alive(pid));
    EXPECT_EQ(sb.signals("termd"), std::vector<int>{SIGTERM});
    EXPECT_EQ(sb.log_lines(), Lines{"termd: test daemon successfully stopped"});
}

TEST(StopProcess, DaemonIgnoringTermIsKilled) {
    Sandbox sb;
    pid_t pid = sb.fake_daemon("stubbornd", /*ignore_term=*/true);
    EXPECT_EQ(stop(sb, "stubbornd", "daemon"), "1\n");
    EXPECT_FALSE(sb.alive(pid));
    EXPECT_EQ(sb.signals("stubbornd"), std::vector<int>{SIGTERM});
    EXPECT_EQ(sb.log_lines(),
              (Lines{"stubbornd: daemon hanging, send SIGKILL", "stubbornd: daemon successfully stopped"}));
}

// A daemon that survives SIGKILL too is reported as such, not as stopped.
// One the caller may not signal (another user's) is the reliable example; the
// caller's log lines go to a file that user may write.
TEST(StopProcess, DaemonSurvivingKillIsReported) {
    Sandbox sb;
    pid_t pid = sb.fake_daemon("rootd", /*ignore_term=*/true);
    auto r = sb.run({"setpriv", "--reuid=1000", "--regid=1000", "--clear-groups", TOOL, "stop", "rootd", "daemon"},
                    {{"VELMAR_LOG_FILE", "/tmp/user.log"}});
    EXPECT_EQ(r.out, "-1\n") << r.err;
    EXPECT_TRUE(sb.alive(pid));
    EXPECT_EQ(sb.read("/tmp/user.log").value_or(""),
              "rootd: daemon hanging, send SIGKILL\nrootd: daemon still running after SIGKILL\n");
}

// Both copies get SIGTERM: neither is left over for SIGKILL.
TEST(StopProcess, EveryProcessOfTheNameGetsTerm) {
    Sandbox sb;
    pid_t first = sb.fake_daemon("twind");
    pid_t second = sb.fake_daemon("twind");
    EXPECT_EQ(stop(sb, "twind", "daemon"), "1\n");
    EXPECT_FALSE(sb.alive(first));
    EXPECT_FALSE(sb.alive(second));
    EXPECT_EQ(sb.log_lines(), Lines{"twind: daemon successfully stopped"});
}

TEST(StopProcess, NtpcStopEndsTheTimeClient) {
    Sandbox sb;
    pid_t pid = sb.fake_daemon("ntpclient");
    auto r = sb.run({"service", "ntpc", "stop"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(sb.alive(pid));
    EXPECT_EQ(sb.log_lines(), Lines{"ntpclient: Network Time Protocol client successfully stopped"});
}

TEST(ReloadProcess, SignalsOnlyTheProcessPidofFinds) {
    Sandbox sb;
    pid_t first = sb.fake_daemon("hupd");
    pid_t second = sb.fake_daemon("hupd");
    EXPECT_EQ(reload(sb, "hupd"), "0\n");
    EXPECT_EQ(sb.log_lines(), Lines{"hupd: config reloaded"});
    // Both record into one file: a single SIGHUP means one of them got it.
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.signals("hupd").empty(); }));
    EXPECT_EQ(sb.signals("hupd"), std::vector<int>{SIGHUP});
    EXPECT_TRUE(sb.alive(first));
    EXPECT_TRUE(sb.alive(second));
}

TEST(ReloadProcess, NoDaemonGivesMinusOne) {
    Sandbox sb;
    EXPECT_EQ(reload(sb, "absentd"), "-1\n");
    EXPECT_EQ(sb.log_lines(), Lines{});
}

}  // namespace
