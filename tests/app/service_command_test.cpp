// The real `service` command in the sandbox: listing, exit statuses, messages,
// the start decision on real rows and the crash handler.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/sandbox.h"
#include "tests/harness/test_data.h"

namespace {

using harness::Sandbox;

// Rows not built yet announce themselves; that tells whether a start ran.
bool ran(const harness::RunResult &r, const std::string &fn) {
    return r.err.find(fn + ": not built yet") != std::string::npos;
}

TEST(ServiceCommand, UsageListsEveryRowInTableOrder) {
    Sandbox sb;
    const std::string usage = harness::source_file("tests/app/data/usage.txt");
    ASSERT_FALSE(usage.empty());
    for (auto args : {std::vector<std::string>{"service"}, {"service", "lan"}}) {
        auto r = sb.run(args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, usage);
        EXPECT_EQ(r.err, "");
    }
}

TEST(ServiceCommand, ErrorsExitWith255) {
    Sandbox sb;
    auto unknown = sb.run({"service", "nosuchservice", "start"});
    EXPECT_EQ(unknown.status, 255);
    EXPECT_EQ(unknown.err, "method nosuchservice not found\n");

    // A command word the row lacks: no message at all.
    for (auto word : {"status", "main", "Start"}) {
        auto r = sb.run({"service", "lan", word});
        EXPECT_EQ(r.status, 255) << word;
        EXPECT_EQ(r.err, "") << word;
    }
    auto stop_only = sb.run({"service", "3g", "start"});
    EXPECT_EQ(stop_only.status, 255);
}

// Under the name of a command link the program is that row's main routine,
// with the caller's arguments, wherever the link is called from.
TEST(ServiceCommand, CommandLinksRunTheirRowsMainRoutine) {
    Sandbox sb;
    for (const char *called : {"filter", "/sbin/filter"}) {
        auto usage = sb.run({called});
        EXPECT_EQ(usage.status, 255) << called;
        EXPECT_EQ(usage.err, "usage: filter [add|del] number\n") << called;
        auto no_rule = sb.run({called, "add", "0"}, {{"VELMAR_DEBUG", "2"}});
        EXPECT_EQ(no_rule.status, 0) << called << ": " << no_rule.err;
    }
    EXPECT_TRUE(sb.logged("call main for filter"));
}

TEST(ServiceCommand, DebugLinesNameTheCall) {
    Sandbox sb;
    sb.run({"service", "lan", "status"}, {{"VELMAR_DEBUG", "2"}});
    EXPECT_TRUE(sb.logged("call service for lan"));
    EXPECT_TRUE(sb.logged("function status_lan not found"));
}

TEST(ServiceCommand, EmptyRowsRunAndSucceed) {
    Sandbox sb;
    for (auto args : {std::vector<std::string>{"service", "wlconf", "start"},
                      {"service", "wlconf", "restart"},
                      {"service", "radio_on", "stop"}}) {
        auto r = sb.run(args);
        EXPECT_EQ(r.status, 0) << args[1];
        EXPECT_EQ(r.err, "") << args[1];
    }
}

TEST(ServiceCommand, RestartOfSnmpRunsItsStartDirectly) {
    Sandbox sb;
    auto r = sb.run({"service", "snmp", "restart"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ran(r, "start_snmp")) << r.err;
    EXPECT_FALSE(ran(r, "stop_snmp")) << r.err;
}

TEST(ServiceCommand, CheckedStartFollowsSettingsAndProcess) {
    Sandbox sb;
    sb.seed({{"wol_enable", "1"}});
    pid_t wol = sb.fake_daemon("wol");
    EXPECT_TRUE(ran(sb.run({"service", "wol", "start"}), "start_wol"));  // nothing recorded
    EXPECT_FALSE(ran(sb.run({"service", "wol", "start"}), "start_wol"));
    EXPECT_FALSE(ran(sb.run({"service", "wol", "start", "x", "-f"}), "start_wol"));
    EXPECT_TRUE(ran(sb.run({"service", "wol", "start", "-f"}), "start_wol"));

    sb.seed({{"wol_enable", "0"}});
    EXPECT_TRUE(ran(sb.run({"service", "wol", "start"}), "start_wol"));
    EXPECT_FALSE(ran(sb.run({"service", "wol", "start"}), "start_wol"));

    // Emulated restart: stop then start, with no check.
    auto restart = sb.run({"service", "wol", "restart"});
    EXPECT_NE(restart.err.find("stop_wol: not built yet\nstart_wol: not built yet\n"),
              std::string::npos)
        << restart.err;

    sb.sh("kill " + std::to_string(wol));
    ASSERT_TRUE(Sandbox::wait_until([&] { return !sb.alive(wol); }));
    EXPECT_TRUE(ran(sb.run({"service", "wol", "start"}), "start_wol"));  // process gone
}

// The logger as the firmware starts it: a start is skipped while its
// settings are unchanged and syslogd runs, unless forced.
TEST(ServiceCommand, SyslogStartRunsOnlyWhenNeeded) {
    Sandbox sb;
    sb.seed({{"syslogd_enable", "1"}, {"klogd_enable", "0"}});
    sb.shim("syslogd");
    auto starts = [&] { return sb.calls("syslogd").size(); };
    EXPECT_EQ(sb.run({"service", "syslog", "start"}).status, 0);
    EXPECT_EQ(starts(), 1u);  // nothing recorded yet

    sb.fake_daemon("syslogd");
    EXPECT_EQ(sb.run({"service", "syslog", "start"}).status, 0);
    EXPECT_EQ(starts(), 1u);  // unchanged and running
    sb.run({"service", "syslog", "start", "x", "-f"});
    EXPECT_EQ(starts(), 1u);  // "-f" counts only as the third argument
    sb.run({"service", "syslog", "start", "-f"});
    EXPECT_EQ(starts(), 2u);
}

TEST(ServiceCommand, CrashReportNamesTheServiceAndDiesBySignal) {
    Sandbox sb;
    auto r = sb.run({"service", "crashtest", "start"});
    EXPECT_EQ(r.status, 128 + 11);
    EXPECT_NE(r.err.find("crashtest"), std::string::npos) << r.err;
    auto report = sb.read("/tmp/service.crash");
    ASSERT_TRUE(report.has_value());
    EXPECT_NE(report->find("crashtest"), std::string::npos) << *report;
}

}  // namespace
