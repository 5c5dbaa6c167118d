// Fake daemons: found by name like a real daemon, every signal recorded, and
// the two ways of stopping.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"

namespace {

using harness::Sandbox;

// Field 6 of /proc/PID/stat, the session id.
std::string session_of(const Sandbox &sb, pid_t pid) {
    std::string stat = sb.read("/proc/" + std::to_string(pid) + "/stat").value_or("");
    // The command name in field 2 stands in parentheses and may itself hold spaces, so parsing
    // starts after the last ')'. In "7 (a b) S 1 7 7" that leaves "S 1 7 7", whose fourth word is
    // the session.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state, ppid, pgrp, session;
    fields >> state >> ppid >> pgrp >> session;
    return session;
}

TEST(FakeDaemon, RunsUnderItsNameAndRecordsSignals) {
    Sandbox sb;
    pid_t pid = sb.fake_daemon("dnsmasq", false, {"-C", "/etc/dnsmasq.conf"});
    ASSERT_GT(pid, 0);
    const std::string proc = "/proc/" + std::to_string(pid);
    EXPECT_EQ(sb.read(proc + "/comm"), "dnsmasq\n");
    // The arguments are separated by NUL bytes, at which a plain literal would end, so the length
    // is given: 8 + 3 + 18 = 29, each argument counted with its NUL.
    EXPECT_EQ(sb.read(proc + "/cmdline"), std::string("dnsmasq\0-C\0/etc/dnsmasq.conf\0", 29));
    EXPECT_EQ(sb.run({"busybox", "pidof", "dnsmasq"}).out, std::to_string(pid) + "\n");
    EXPECT_EQ(session_of(sb, pid), std::to_string(pid));  // detached in its own session

    const std::string p = std::to_string(pid);
    ASSERT_EQ(sb.sh("kill -HUP " + p + " && kill -USR2 " + p).status, 0);
    const std::vector<int> two = {SIGHUP, SIGUSR2};
    // Recording happens some time after kill returns, hence the polling. The whole list is
    // compared, so order and duplicates count too.
    EXPECT_TRUE(Sandbox::wait_until([&] { return sb.signals("dnsmasq") == two; }))
        << testing::PrintToString(sb.signals("dnsmasq"));
    EXPECT_TRUE(sb.alive(pid));

    ASSERT_EQ(sb.run({"kill", p}).status, 0);
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(pid); }));
    EXPECT_EQ(sb.signals("dnsmasq"), (std::vector<int>{SIGHUP, SIGUSR2, SIGTERM}));
}

TEST(FakeDaemon, IgnoringTermTakesAKill) {
    Sandbox sb;
    pid_t pid = sb.fake_daemon("stubborn", true);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(sb.run({"kill", std::to_string(pid)}).status, 0);
    const std::vector<int> term = {SIGTERM};
    EXPECT_TRUE(Sandbox::wait_until([&] { return sb.signals("stubborn") == term; }))
        << testing::PrintToString(sb.signals("stubborn"));
    // Checked only once SIGTERM is on record, so the daemon has outlived a signal it really
    // received.
    EXPECT_TRUE(sb.alive(pid));

    ASSERT_EQ(sb.run({"kill", "-KILL", std::to_string(pid)}).status, 0);
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(pid); }));
    // SIGKILL cannot be caught, so it leaves no record.
    EXPECT_EQ(sb.signals("stubborn"), term);
}

}  // namespace
