// The firmware commands that hand their work to `service`, with `service`
// replaced by a recording shim: the argument vector it gets, the order of the
// base services, and the event-script links of rc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/sandbox.h"

namespace {

using harness::Sandbox;
using harness::Shim;
using Args = std::vector<std::string>;

Shim exiting_with(int status) {
    Shim shim;
    shim.status = status;
    return shim;
}

struct Case {
    Args command;
    Args service;  // what `service` is called with
};

TEST(Commands, RowCommandsCallServiceWithTheirWord) {
    const Case cases[] = {
        {{"startservice", "dnsmasq"}, {"dnsmasq", "start"}},
        {{"startservice", "set_routes", "-f"}, {"set_routes", "start", "-f"}},
        {{"startservice_f", "modules_wait"}, {"modules_wait", "start", "-f"}},
        {{"stopservice", "cron"}, {"cron", "stop"}},
        {{"stopservice", "dhcp6c", "-f"}, {"dhcp6c", "stop", "-f"}},
        {{"restart", "firewall"}, {"firewall", "restart"}},
        {{"rc", "ip-up", "ppp0", "/dev/ttyS0"}, {"ipup", "main", "ppp0", "/dev/ttyS0"}},
        {{"rc", "dhcp6c-state"}, {"dhcp6c_state", "main"}},
    };
    Sandbox sb;
    sb.shim("service", exiting_with(3));
    for (const Case &c : cases) {
        auto r = sb.run(c.command);
        EXPECT_EQ(r.status, 3) << c.command[0] << ": the exit status of service";
    }
    std::vector<Args> expected;
    for (const Case &c : cases) expected.push_back(c.service);
    EXPECT_EQ(sb.calls("service"), expected);
}

TEST(Commands, UsageErrorsExitWith255WithoutCallingService) {
    const Args bad[] = {
        {"startservice"}, {"startservice", "a", "-x"}, {"startservice", "a", "-f", "b"},
        {"startservice_f"}, {"startservice_f", "a", "-f"},
        {"stopservice"}, {"stopservice", "a", "b"},
        {"restart"}, {"restart", "a", "b"},
        {"startservices", "x"}, {"stopservices", "x"},
        {"rc"}, {"rc", "no-such-script"},
    };
    Sandbox sb;
    sb.shim("service");
    for (const Args &command : bad) {
        auto r = sb.run(command);
        EXPECT_EQ(r.status, 255) << testing::PrintToString(command);
        EXPECT_NE(r.err, "") << testing::PrintToString(command);
    }
    EXPECT_EQ(sb.calls("service"), std::vector<Args>{});
}

TEST(Commands, BaseServicesStartAndStopInOrder) {
    Sandbox sb;
    sb.shim("service");
    EXPECT_EQ(sb.run({"startservices"}).status, 0);
    EXPECT_EQ(sb.run({"stopservices"}).status, 0);
    EXPECT_EQ(sb.calls("service"), (std::vector<Args>{
                                       {"watchdog", "start"}, {"dnsmasq", "start"}, {"firewall", "start"},
                                       {"sshd", "start"}, {"telnetd", "start"}, {"cron", "start"},
                                       {"process_monitor", "start"}, {"notifier", "start"},
                                       {"notifier", "stop"}, {"process_monitor", "stop"}, {"cron", "stop"},
                                       {"telnetd", "stop"}, {"sshd", "stop"}, {"dnsmasq", "stop"},
                                       {"firewall", "stop"}, {"watchdog", "stop"},
                                   }));
}

// A failing start is reported, the others still run.
TEST(Commands, BaseServicesGoOnAfterAFailure) {
    Sandbox sb;
    sb.shim("service", exiting_with(1));
    auto r = sb.run({"startservices"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("service dnsmasq start failed"), std::string::npos) << r.err;
    EXPECT_EQ(sb.calls("service").size(), 8u);
}

// PATH decides which `service` runs; without one the command says so.
TEST(Commands, ServiceNotOnPathIsReported) {
    Sandbox sb;
    auto r = sb.run({"/sbin/startservice", "cron"}, {{"PATH", "/nowhere"}});
    EXPECT_EQ(r.status, 127);
    EXPECT_NE(r.err.find("cannot run service"), std::string::npos) << r.err;
}

struct LinkCase {
    std::string link;  // event script, a link to /sbin/rc
    Args args;
    Args service;
};

// Daemons run their event scripts with arguments and an environment of their
// own; both reach the row's main routine unchanged.
TEST(Commands, EventScriptLinksReachTheirRow) {
    const LinkCase cases[] = {
        {"/tmp/ppp/ip-up", {"ppp0", "/dev/ttyS0", "0", "10.0.0.2", "10.0.0.1"},
         {"ipup", "main", "ppp0", "/dev/ttyS0", "0", "10.0.0.2", "10.0.0.1"}},
        {"/tmp/ppp/ip-down", {"ppp0"}, {"ipdown", "main", "ppp0"}},
        {"/tmp/dhcpc", {"bound"}, {"dhcpc", "main", "bound"}},
        {"/tmp/dhcpc_tv", {"renew"}, {"dhcpc_tv", "main", "renew"}},
        {"/sbin/dhcp6c-state", {}, {"dhcp6c_state", "main"}},
        {"/tmp/bin/addpppoeconnected", {"42", "ppp1", "10.1.0.5", "alice"},
         {"addpppoeconnected", "main", "42", "ppp1", "10.1.0.5", "alice"}},
        {"/tmp/bin/ddns_success", {}, {"ddns_success", "main"}},
    };
    Sandbox sb;
    Shim recording_peer;
    recording_peer.env = {"PEERNAME"};
    sb.shim("service", recording_peer);
    for (const LinkCase &c : cases) {
        auto ln = sb.sh("mkdir -p \"$(dirname " + c.link + ")\" && ln -sf /sbin/rc " + c.link);
        ASSERT_EQ(ln.status, 0) << ln.err;
        Args argv = {c.link};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = sb.run(argv, {{"PEERNAME", "isp-" + c.service[0]}});
        EXPECT_EQ(r.status, 0) << c.link << ": " << r.err;
    }
    std::vector<Args> expected;
    for (const LinkCase &c : cases) {
        expected.push_back(c.service);
        expected.back().push_back("PEERNAME=isp-" + c.service[0]);
    }
    EXPECT_EQ(sb.calls("service"), expected);
}

// The DHCPv6 client runs its script with its own values only, no PATH:
// `service` is still found, and the values arrive.
TEST(Commands, EventScriptWithoutSearchPathFindsService) {
    Sandbox sb;
    Shim recording;
    recording.env = {"new_domain_name", "PATH"};
    sb.shim("service", recording);
    ASSERT_EQ(sb.sh("ln -sf /sbin/rc /sbin/dhcp6c-state").status, 0);
    auto r = sb.run({"/usr/bin/env", "-i", "new_domain_name=isp.example", "/sbin/dhcp6c-state"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sb.calls("service"), (std::vector<Args>{{"dhcp6c_state", "main", "new_domain_name=isp.example",
                                                        "PATH=/sbin:/bin:/usr/sbin:/usr/bin"}}));
}

TEST(Commands, UnknownEventScriptIsRefused) {
    Sandbox sb;
    sb.shim("service");
    ASSERT_EQ(sb.sh("mkdir -p /tmp/ppp && ln -s /sbin/rc /tmp/ppp/set-pppoepid").status, 0);
    auto r = sb.run({"/tmp/ppp/set-pppoepid", "123"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("unknown event script \"set-pppoepid\""), std::string::npos) << r.err;
    EXPECT_EQ(sb.calls("service"), std::vector<Args>{});
}

}  // namespace
