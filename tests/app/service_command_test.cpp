// The real `service` command in the sandbox: listing, exit statuses, messages,
// the start decision on real rows and the crash handler.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/harness/test_data.h"

namespace {

using harness::Sandbox;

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

// The SNMP start tells a running agent to reread its file (SIGHUP, logged
// before the start returns) and stops nothing: its log lines, the fake
// agent's signals and the launches tell whether, and what, ran.
size_t snmp_starts(const Sandbox &sb) {
    size_t n = 0;
    for (const std::string &line : sb.log_lines()) n += line == "snmpd: config reloaded";
    return n + sb.calls("snmpd").size();
}

TEST(ServiceCommand, RestartOfSnmpRunsItsStartDirectly) {
    Sandbox sb;
    sb.shim("snmpd");
    sb.seed({{"snmpd_enable", "1"}});
    sb.fake_daemon("snmpd");
    auto r = sb.run({"service", "snmp", "restart"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(snmp_starts(sb), 1u) << testing::PrintToString(sb.log_lines());
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.signals("snmpd").empty(); }));
    EXPECT_EQ(sb.signals("snmpd"), std::vector<int>{SIGHUP}) << "a start alone, no stop";
}

TEST(ServiceCommand, CheckedStartFollowsSettingsAndProcess) {
    Sandbox sb;
    sb.shim("snmpd");
    sb.seed({{"snmpd_enable", "1"}});
    pid_t agent = sb.fake_daemon("snmpd");
    auto start = [&](std::vector<std::string> args) {
        size_t before = snmp_starts(sb);
        args.insert(args.begin(), {"service", "snmp"});
        EXPECT_EQ(sb.run(args).status, 0);
        return snmp_starts(sb) > before;
    };
    EXPECT_TRUE(start({"start"}));  // nothing recorded
    EXPECT_FALSE(start({"start"}));
    EXPECT_FALSE(start({"start", "x", "-f"}));
    EXPECT_TRUE(start({"start", "-f"}));

    sb.seed({{"snmpd_sysname", "gw"}});
    EXPECT_TRUE(start({"start"}));
    EXPECT_FALSE(start({"start"}));

    sb.sh("kill " + std::to_string(agent));
    ASSERT_TRUE(Sandbox::wait_until([&] { return !sb.alive(agent); }));
    EXPECT_TRUE(start({"start"}));  // process gone: the start launches the agent
    EXPECT_EQ(sb.calls("snmpd").size(), 1u);
}

// Emulated restart: stop then start, with no check.
TEST(ServiceCommand, EmulatedRestartStopsThenStarts) {
    Sandbox sb;
    sb.shim("wol");
    sb.seed({{"wol_enable", "1"}});
    ASSERT_EQ(sb.run({"service", "wol", "start"}).status, 0);
    pid_t wol = sb.fake_daemon("wol");
    ASSERT_EQ(sb.run({"service", "wol", "restart"}).status, 0);
    EXPECT_EQ(sb.signals("wol"), std::vector<int>{SIGTERM});
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(wol); }));
    EXPECT_EQ(sb.calls("wol").size(), 2u);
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
