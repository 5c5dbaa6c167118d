// The firmware's own auxiliary daemons (UPnP, Wake-on-LAN, the tunnel, the
// packet queue, the wireless helper, the VNC repeater): their command lines
// from recording shims, the running copies they signal or stop (fake
// daemons), and the repeater's real accept rules and its fixed file.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"

namespace {

using Calls = std::vector<std::vector<std::string>>;

// A single-program row: what it starts and whether it stops a running copy.
struct DaemonCase {
    const char *name;
    // Handed to `service` as the service name. The test body also compares it with "upnp" to tell
    // the row that sends SIGUSR1 from those that leave a running copy alone.
    const char *row;
    const char *program;
    std::map<std::string, std::string> settings;
    // An empty list means the program was not launched, while {{}} means one launch without
    // arguments, since a recorded call holds the arguments and not the program's name.
    Calls launches;       // the recorded calls of the program
    // False covers two outcomes, a copy left untouched and a UPnP copy that is signalled but lives
    // on. The test separates them by row and wan_proto.
    bool running_ended;   // a copy running before the start got SIGTERM
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure instead
// of the struct's raw bytes.
void PrintTo(const DaemonCase &c, std::ostream *os) { *os << c.name; }

// Being switched off does not mean the same for each row: with wol_enable at 0 the running copy is
// still ended, with nstxd_enable at 0 it keeps running. A new row needs both launches and
// running_ended set from the service's real behaviour, not copied from a neighbour.
const DaemonCase DAEMON_CASES[] = {
    {"wol_restarts_the_daemon", "wol", "wol", {{"wol_enable", "1"}}, {{}}, true},
    {"wol_off_only_stops", "wol", "wol", {{"wol_enable", "0"}}, {}, true},
    {"nstxd_restarts_the_daemon", "nstxd", "nstxd", {{"nstxd_enable", "1"}}, {{}}, true},
    {"nstxd_off_leaves_a_running_copy", "nstxd", "nstxd", {{"nstxd_enable", "0"}}, {}, false},
    {"iptqueue_starts_unless_off", "iptqueue", "iptqueue", {{"iptqueue_enable", "1"}}, {{}}, false},
    {"iptqueue_off_starts_nothing", "iptqueue", "iptqueue", {{"iptqueue_enable", "0"}}, {}, false},
    {"wland_always_restarts", "wland", "wland", {}, {{}}, true},
    {"upnp_signals_the_running_daemon", "upnp", "upnp",
     {{"wan_proto", "dhcp"}, {"wan_ifname", "eth1"}, {"upnp_enable", "1"}}, {}, false},
    {"upnp_off_stops_it", "upnp", "upnp", {{"wan_proto", "dhcp"}, {"wan_ifname", "eth1"}, {"upnp_enable", "0"}}, {},
     true},
    {"upnp_without_wan_does_nothing", "upnp", "upnp", {{"wan_proto", "disabled"}, {"upnp_enable", "0"}}, {}, false},
};

class SmallDaemon : public ::testing::TestWithParam<DaemonCase> {};

// The running copy is a fake daemon under the program's name; the program
// the row launches is a recording shim beside it.
TEST_P(SmallDaemon, StartsAndStopsAsItsSettingsSay) {
    const DaemonCase &c = GetParam();
    harness::Sandbox sb;
    sb.shim(c.program);
    sb.seed(c.settings);
    pid_t running = sb.fake_daemon(c.program);
    // Written for each case, not just the UPnP ones, so that the last check can also catch another
    // service deleting it. Only its presence is looked at.
    sb.write("/tmp/bcmupnp.pid", "1\n");
    ASSERT_EQ(sb.run({"service", c.row, "start", "-f"}).status, 0);
    EXPECT_EQ(sb.calls(c.program), c.launches);
    std::vector<int> got = sb.signals(c.program);
    if (c.running_ended) {
        EXPECT_EQ(got, std::vector<int>{SIGTERM});
        // The process can take a moment to disappear after the signal, so its end is polled for.
        EXPECT_TRUE(harness::Sandbox::wait_until([&] { return !sb.alive(running); }));
    } else if (std::string(c.row) == "upnp" && c.settings.at("wan_proto") != "disabled") {
        // Signalled and left running; the fake records the signal on its own time.
        EXPECT_TRUE(harness::Sandbox::wait_until([&] { return !(got = sb.signals(c.program)).empty(); }));
        // The whole list is compared, so a SIGTERM beside the SIGUSR1, or a second SIGUSR1, fails
        // too.
        EXPECT_EQ(got, std::vector<int>{SIGUSR1});
        EXPECT_TRUE(sb.alive(running));
    } else {
        EXPECT_TRUE(sb.alive(running));
        EXPECT_EQ(got, std::vector<int>{});
    }
    // Of the rows here only upnp_off_stops_it expects the file gone. With upnp_enable at 0 but the
    // WAN disabled, running_ended is false and the file must stay.
    EXPECT_EQ(sb.exists("/tmp/bcmupnp.pid"), !(std::string(c.row) == "upnp" && c.running_ended));
}

// The generator turns the case name into the test's suffix, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SmallDaemon, ::testing::ValuesIn(DAEMON_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Upnp, StartsOnTheWanFaceWhenNoneRuns) {
    harness::Sandbox sb;
    sb.shim("upnp");
    // Both interface names are set on purpose: with pppoe the daemon must get ppp2 from
    // pppd_pppifname, not eth1 from wan_ifname.
    sb.seed({{"wan_proto", "pppoe"}, {"wan_ifname", "eth1"}, {"pppd_pppifname", "ppp2"}, {"upnp_enable", "1"}});
    ASSERT_EQ(sb.run({"service", "upnp", "start"}).status, 0);
    EXPECT_EQ(sb.calls("upnp"), (Calls{{"-D", "-W", "ppp2"}}));
}

TEST(Upnp, WanFaceThatIsNoInterfaceNameStartsNothing) {
    harness::Sandbox sb;
    sb.shim("upnp");
    // The blank would let "-x" pass as a further option. The start still returns 0, so the refusal
    // shows only in the log and in the absence of a launch.
    sb.seed({{"wan_proto", "dhcp"}, {"wan_ifname", "eth1 -x"}, {"upnp_enable", "1"}});
    ASSERT_EQ(sb.run({"service", "upnp", "start"}).status, 0);
    EXPECT_TRUE(sb.calls("upnp").empty());
    EXPECT_TRUE(sb.logged("upnp: WAN interface name is no interface name"));
}

// Compared byte for byte with the written file. The ports 5900 and 5500 here are the ones
// rules_on() expects to be opened, so the two must change together.
const char *const REPEATER_INI =
    "[general]\nviewerport=5900\nserverport=5500\nownipaddress=0.0.0.0\nmaxsessions=100\nrunasuser=root\n"
    "allowedmodes=3\nlogginglevel=1\n[mode1]\nallowedmode1serverport=0\nrequirelistedserver=0\n"
    "srvListAllow0=0.0.0.0\n[mode2]\nrequirelistedid=0\n[eventinterface]\nuseeventinterface=false\n";

class VncRepeater : public ::testing::Test {
protected:
    void SetUp() override {
        sb.shim("repeater");
        sb.seed({{"vncr_enable", "1"}, {"wan_proto", "dhcp"}, {"wan_ifname", "eth1"}});
    }
    // The repeater's accept rules as the kernel has them.
    std::vector<std::string> accept_rules() const {
        harness::RunResult r = sb.run({"iptables", "-S", "INPUT"});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> rules;
        // Takes the newline-terminated lines one by one and keeps those that append to INPUT,
        // which drops the chain's policy line. The 9 is the length of the compared prefix.
        for (size_t pos = 0, end; (end = r.out.find('\n', pos)) != std::string::npos; pos = end + 1)
            if (r.out.compare(pos, 9, "-A INPUT ") == 0) rules.push_back(r.out.substr(pos, end - pos));
        return rules;
    }
    // The order counts, because the tests compare whole vectors: the rule for 5500 must stand
    // before the one for 5900.
    static std::vector<std::string> rules_on(const std::string &face) {
        return {"-A INPUT -i " + face + " -p tcp -m tcp --dport 5500 -j ACCEPT",
                "-A INPUT -i " + face + " -p tcp -m tcp --dport 5900 -j ACCEPT"};
    }
    // GoogleTest builds a new fixture for each test, so rules and recorded calls do not carry over
    // from one test to the next.
    harness::Sandbox sb;
};

TEST_F(VncRepeater, StartTwiceLeavesOnePairOfRulesAndTheFixedFile) {
    ASSERT_EQ(sb.run({"service", "vncrepeater", "start", "-f"}).status, 0);
    ASSERT_EQ(sb.run({"service", "vncrepeater", "start", "-f"}).status, 0);
    EXPECT_EQ(accept_rules(), rules_on("eth1"));
    EXPECT_EQ(sb.read("/tmp/vncrepeater.ini").value_or(""), REPEATER_INI);
    EXPECT_EQ(sb.calls("repeater"), (Calls{{"/tmp/vncrepeater.ini"}, {"/tmp/vncrepeater.ini"}}));
    EXPECT_TRUE(sb.logged("vncrepeater: daemon successfully started"));
}

TEST_F(VncRepeater, StopRemovesTheRulesItAddedAfterTheWanChanged) {
    ASSERT_EQ(sb.run({"service", "vncrepeater", "start", "-f"}).status, 0);
    // Only the interface changes. The second start must take away the pair on eth1 before it adds
    // the one on eth2, or accept_rules() would return four rules.
    sb.seed({{"wan_ifname", "eth2"}});
    ASSERT_EQ(sb.run({"service", "vncrepeater", "start", "-f"}).status, 0);
    EXPECT_EQ(accept_rules(), rules_on("eth2"));
    ASSERT_EQ(sb.run({"service", "vncrepeater", "stop"}).status, 0);
    EXPECT_EQ(accept_rules(), std::vector<std::string>{});
}

TEST_F(VncRepeater, StopEndsTheRepeaterProcess) {
    pid_t running = sb.fake_daemon("repeater");
    ASSERT_EQ(sb.run({"service", "vncrepeater", "stop"}).status, 0);
    EXPECT_EQ(sb.signals("repeater"), std::vector<int>{SIGTERM});
    EXPECT_TRUE(harness::Sandbox::wait_until([&] { return !sb.alive(running); }));
}

TEST_F(VncRepeater, OffAddsNoRulesAndStartsNothing) {
    ASSERT_EQ(sb.run({"service", "vncrepeater", "start", "-f"}).status, 0);
    sb.seed({{"vncr_enable", "0"}});
    ASSERT_EQ(sb.run({"service", "vncrepeater", "start", "-f"}).status, 0);
    EXPECT_EQ(accept_rules(), std::vector<std::string>{});
    // The one call is from the first start, while the service was on. The second start adds none
    // and also clears the rules the first had put in.
    EXPECT_EQ(sb.calls("repeater").size(), 1u);
}

}  // namespace
