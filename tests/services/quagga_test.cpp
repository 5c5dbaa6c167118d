// The routing suite: the files of zebra, ospfd, ospf6d, bgpd and ripd as
// whole expected files and as FRR's parser reads them, the supervisor's
// command line, the gates, hostile settings, the stop and the write-back.
// The supervisor is a recording shim.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/services/routing_sandbox.h"

namespace {

using harness::source_file;
using routing_test::add_interfaces;
using routing_test::expect_frr_accepts;
using routing_test::router_settings;
using routing_test::Settings;
using routing_test::with;

// Starts the routing service in a sandbox and checks the daemons' files and the command line given
// to their supervisor. Both case tables go through start_zebra(), which prepares the sandbox, runs
// the service and returns its result with the recorded launches. One table compares a single file
// as a whole, the other the supervisor's arguments. Further tests cover setting values with extra
// lines or words, the stop, and keeping the files as settings for the next start. This list serves
// to parse whatever was written and to show that nothing was.
constexpr const char *DAEMON_FILES[] = {"/tmp/zebra.conf", "/tmp/ospfd.conf", "/tmp/ospf6d.conf", "/tmp/bgpd.conf",
                                        "/tmp/ripd.conf"};

// launches has one argument list for each run of the supervisor, so its size tells how often it
// was started.
struct Started {
    harness::RunResult run;
    std::vector<std::vector<std::string>> launches;
};

// The shim, the settings and the interfaces all have to be in place before the service runs,
// because it works from them.
Started start_zebra(const harness::Sandbox &sb, const Settings &settings) {
    sb.shim("watchquagga");
    sb.seed(settings);
    add_interfaces(sb);
    harness::RunResult r = sb.run({"service", "zebra", "start"});
    return {r, sb.calls("watchquagga")};
}

struct FileCase {
    const char *name;
    const char *wk_mode;
    Settings extra;
    const char *file;      // inside the sandbox
    const char *expected;  // under tests/services/data/routing
};
void PrintTo(const FileCase &c, std::ostream *os) { *os << c.name; }

// The ospf6 case mixes two spellings of the link settings, wlan0_wds and wl_wds, and gives the
// three links the values 5, 0 and -1. The mode word for ripd is "router".
const FileCase FILE_CASES[] = {
    {"ospf_names_every_addressed_interface", "ospf", {}, "/tmp/ospfd.conf", "ospfd.conf"},
    {"ospf_default_route_hostname_and_log", "ospf",
     {{"ospfd_default_route", "1"}, {"zebra_log", "1"}}, "/tmp/ospfd.conf", "ospfd_logged.conf"},
    {"ospf_without_wan_has_no_wan_lines", "ospf", {{"wan_ifname", ""}}, "/tmp/ospfd.conf", "ospfd_no_wan.conf"},
    {"ospf6_wds_links_costs_and_passive", "ospf6",
     {{"wlan0_mode", "ap"}, {"wlan0_br1_enable", "1"},
      {"wlan0_wds1_enable", "1"}, {"wlan0_wds1_if", "wlan0.wds1"}, {"wlan0_wds1_desc", "roof"}, {"wlan0_wds1_ospf", "5"},
      {"wlan0_wds2_enable", "1"}, {"wlan0_wds2_if", "wlan0.wds2"}, {"wlan0_wds2_desc", "barn"}, {"wlan0_wds2_ospf", "0"},
      {"wl_wds3_ospf", "-1"}, {"wl_wds3_if", "wlan0.wds3"}, {"zebra_log", "1"}},
     "/tmp/ospf6d.conf", "ospf6d.conf"},
    {"bgp_networks_and_neighbours", "bgp", {}, "/tmp/bgpd.conf", "bgpd.conf"},
    {"rip_lan_receives_only", "router", {{"dr_lan_tx", "0"}, {"dr_lan_rx", "2"}}, "/tmp/ripd.conf", "ripd.conf"},
    {"rip_without_wan", "router", {{"wan_ifname", ""}, {"dr_lan_rx", "0"}}, "/tmp/ripd.conf", "ripd_no_wan.conf"},
    {"custom_zebra_text_with_its_log_line", "ospf",
     {{"zebra_copt", "1"}, {"zebra_log", "1"}, {"zebra_conf", "hostname core\n!\n"}}, "/tmp/zebra.conf", "zebra_custom.conf"},
};

class QuaggaFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(QuaggaFiles, AreTheExpectedFilesAndFrrReadsThem) {
    const FileCase &c = GetParam();
    harness::Sandbox sb;
    sb.board({{"radios", "1"}});
    // The case's own settings are laid on last, over both the base settings and the mode.
    Started s = start_zebra(sb, with(with(router_settings(), {{"wk_mode", c.wk_mode}}), c.extra));
    ASSERT_EQ(s.run.status, 0) << s.run.err;
    // "(missing)" keeps a file that was never written from comparing equal to an empty expected
    // one.
    EXPECT_EQ(sb.read(c.file).value_or("(missing)"), source_file(std::string("tests/services/data/routing/") + c.expected));
    EXPECT_EQ(s.launches.size(), 1u) << s.run.err;
    // Every file the mode produced goes through the parser and not only the compared one; a file
    // of a daemon that was not selected may be absent.
    for (const char *file : DAEMON_FILES)
        if (sb.exists(file)) expect_frr_accepts(sb, file);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuaggaFiles, ::testing::ValuesIn(FILE_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// An empty argv means the supervisor must not run, and empty files means that none of DAEMON_FILES
// may exist; a filled list does not rule out further files. stderr_text is used as a yes or no:
// when it is not empty, the notice "zebra disabled." is expected.
struct LaunchCase {
    const char *name;
    Settings settings;
    std::vector<std::string> argv;  // the supervisor's arguments; empty: not run
    std::vector<std::string> files;
    const char *stderr_text;
};
void PrintTo(const LaunchCase &c, std::ostream *os) { *os << c.name; }

// The same four switches govern bgpd: with them off, "bgp ospf" starts only zebra and ospfd.
const Settings RIP_OFF = {{"dr_lan_tx", "0"}, {"dr_lan_rx", "0"}, {"dr_wan_tx", "0"}, {"dr_wan_rx", "0"}};

// zebra comes first and the others follow the order of the words in wk_mode, so "bgp ospf" gives
// zebra, bgpd, ospfd. With "router" and every direction off nothing runs, unless a custom zebra
// text is set, which brings ripd back as well.
const LaunchCase LAUNCH_CASES[] = {
    {"daemons_in_the_order_of_the_words", {{"wk_mode", "bgp ospf"}},
     {"-dz", "-r", "%s -d", "zebra", "bgpd", "ospfd"}, {"/tmp/zebra.conf", "/tmp/bgpd.conf", "/tmp/ospfd.conf"}, ""},
    {"all_four", {{"wk_mode", "router ospf6 ospf bgp"}},
     {"-dz", "-r", "%s -d", "zebra", "ripd", "ospf6d", "ospfd", "bgpd"},
     {"/tmp/ripd.conf", "/tmp/ospf6d.conf", "/tmp/ospfd.conf", "/tmp/bgpd.conf"}, ""},
    {"no_routing_word_runs_nothing", {{"wk_mode", "olsr"}}, {}, {}, ""},
    {"rip_with_every_direction_off", with(RIP_OFF, {{"wk_mode", "router"}}), {}, {}, "zebra disabled.\n"},
    {"bgp_with_every_direction_off_is_silent", with(RIP_OFF, {{"wk_mode", "bgp ospf"}}),
     {"-dz", "-r", "%s -d", "zebra", "ospfd"}, {"/tmp/ospfd.conf"}, ""},
    {"rip_off_but_custom_zebra", with(RIP_OFF, {{"wk_mode", "router"}, {"zebra_copt", "1"}, {"zebra_conf", "!\n"}}),
     {"-dz", "-r", "%s -d", "zebra", "ripd"}, {"/tmp/zebra.conf", "/tmp/ripd.conf"}, ""},
    {"bgp_without_own_as_is_left_out", {{"wk_mode", "bgp ospf"}, {"routing_bgp_as", "65001 x"}},
     {"-dz", "-r", "%s -d", "zebra", "ospfd"}, {"/tmp/ospfd.conf"}, ""},
};

class QuaggaLaunch : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(QuaggaLaunch, RunsTheSupervisorWithTheSelectedDaemons) {
    const LaunchCase &c = GetParam();
    harness::Sandbox sb;
    Started s = start_zebra(sb, with(router_settings(), c.settings));
    ASSERT_EQ(s.run.status, 0) << s.run.err;
    // Two truth values are compared, so the notice fails a case that does not expect it just as
    // its absence fails one that does.
    EXPECT_EQ(s.run.err.find("zebra disabled.") != std::string::npos, *c.stderr_text != '\0') << s.run.err;
    if (c.argv.empty()) {
        EXPECT_TRUE(s.launches.empty());
        EXPECT_FALSE(sb.logged("successfully initiated"));
    } else {
        ASSERT_EQ(s.launches.size(), 1u) << s.run.err;
        EXPECT_EQ(s.launches[0], c.argv);
        std::string line = "watchquagga";
        // The log quotes the one argument with a blank in it, as in: watchquagga -dz -r '%s -d'
        // zebra ospfd.
        for (const std::string &a : c.argv) line += " " + (a == "%s -d" ? "'" + a + "'" : a);
        EXPECT_TRUE(sb.logged("(" + line + ") successfully initiated")) << line;
    }
    for (const std::string &file : c.files) EXPECT_TRUE(sb.exists(file)) << file;
    if (c.files.empty()) {
        for (const char *file : DAEMON_FILES) EXPECT_FALSE(sb.exists(file)) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QuaggaLaunch, ::testing::ValuesIn(LAUNCH_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Quagga, HostileSettingsAddNoDirective) {
    harness::Sandbox sb;
    sb.board({{"radios", "1"}});
    // Most values begin with a usable part and go on after a line break or a blank with words that
    // would be a directive. All four modes are on, so every file that takes such a value is
    // written.
    Started s = start_zebra(
        sb, with(router_settings(),
                 {{"wk_mode", "ospf ospf6 bgp router"},
                  {"router_name", "velmar\nlog file /etc/shadow"},
                  {"lan_ipaddr", "192.168.1.1\npassword zz"},
                  {"eth2_ipaddr", "172.16.0.1 area 1\nlog file /etc/x"},
                  {"wlan0_mode", "ap"}, {"wlan0_wds1_enable", "1"}, {"wlan0_wds1_if", "wlan0.wds1"},
                  {"wlan0_wds1_desc", "roof\npassword zz"}, {"wlan0_wds1_ospf", "5\nlog file /etc/x"},
                  {"wlan0_wds2_enable", "1"}, {"wlan0_wds2_if", "wds2\npassword zz"},
                  {"wl_wds1_ospf", "-1"}, {"wl_wds1_if", "x y\npassword zz"},
                  {"routing_bgp_neighbor_ip", "10.0.0.1\npassword zz"}, {"routing_bgp_neighbor_as", "65002 password"},
                  {"dr_wan_tx", "2\nlog file /etc/x"}}));
    ASSERT_EQ(s.run.status, 0) << s.run.err;
    ASSERT_EQ(s.launches.size(), 1u) << s.run.err;
    for (const char *file : DAEMON_FILES) {
        std::string text = sb.read(file).value_or("");
        EXPECT_EQ(text.find("password"), std::string::npos) << file << ":\n" << text;
        EXPECT_EQ(text.find("/etc/"), std::string::npos) << file << ":\n" << text;
        // This one comes from eth2_ipaddr, where a blank is enough to add words to a line, without
        // any line break.
        EXPECT_EQ(text.find("area 1"), std::string::npos) << file << ":\n" << text;
        expect_frr_accepts(sb, file);
    }
    // The description is cut at its line break and not dropped, so "roof" stays as the comment
    // while the password line is gone, and the interface line follows directly.
    EXPECT_TRUE(sb.read("/tmp/ospf6d.conf").value_or("").find("! WDS: roof\ninterface wlan0.wds1\n") !=
                std::string::npos);
    for (const char *said : {"router_name is not a host name", "lan_ipaddr is not an address",
                             "wlan0_wds2_if is not an interface name", "routing_bgp_neighbor_as is not an AS number",
                             "dr_wan_tx is not a RIP version"})
        EXPECT_TRUE(sb.logged(said)) << said;
}

TEST(Quagga, StopEndsTheSupervisorAndEveryDaemon) {
    harness::Sandbox sb;
    std::vector<pid_t> pids;
    for (const char *name : {"watchquagga", "zebra", "ripd", "ospfd", "ospf6d", "bgpd"}) pids.push_back(sb.fake_daemon(name));
    ASSERT_EQ(sb.run({"service", "zebra", "stop"}).status, 0);
    // A signalled process takes a moment to end, so each one is polled for.
    for (pid_t pid : pids) EXPECT_TRUE(harness::Sandbox::wait_until([&] { return !sb.alive(pid); })) << pid;
    for (const char *name : {"watchquagga", "zebra", "ripd", "ospfd", "ospf6d", "bgpd"})
        EXPECT_EQ(sb.signals(name), std::vector<int>{15}) << name;
}

TEST(Quagga, WriteMemoryKeepsTheFilesAsCustomTexts) {
    harness::Sandbox sb;
    // ospf6d and bgpd start with old custom texts but have no file below, so the test can see that
    // these are cleared.
    sb.seed({{"ospf6d_copt", "1"}, {"ospf6d_conf", "old"}, {"bgpd_copt", "1"}, {"bgpd_conf", "old"}});
    sb.write("/tmp/zebra.conf", "hostname core\n");
    sb.write("/tmp/ospfd.conf", "router ospf\n network 10.0.0.0/8 area 0.0.0.0\n");
    sb.write("/tmp/ripd.conf", "");
    ASSERT_EQ(sb.run({"service", "quagga_writememory", "start"}).status, 0);
    EXPECT_EQ(sb.setting("zebra_copt"), "1");
    EXPECT_EQ(sb.setting("zebra_conf"), "hostname core\n");
    EXPECT_EQ(sb.setting("ospfd_conf"), "router ospf\n network 10.0.0.0/8 area 0.0.0.0\n");
    // An empty file still counts as a custom text. has_setting() tells an empty value that was
    // stored from one that is not there at all.
    EXPECT_EQ(sb.setting("ripd_copt"), "1");
    EXPECT_TRUE(sb.has_setting("ripd_conf"));
    EXPECT_EQ(sb.setting("ripd_conf"), "");
    // Without a file the flag goes to "0" and the text is removed, so an old text cannot return at
    // the next start.
    for (const char *missing : {"ospf6d", "bgpd"}) {
        EXPECT_EQ(sb.setting(std::string(missing) + "_copt"), "0") << missing;
        EXPECT_FALSE(sb.has_setting(std::string(missing) + "_conf")) << missing;
    }

    // The next start writes the kept texts back as they stand.
    sb.shim("watchquagga");
    // Logging is off because a custom zebra text otherwise gets a log line added and would not
    // come back unchanged. The texts kept above must still be among the settings after this second
    // seed.
    sb.seed({{"wk_mode", "ospf"}, {"zebra_log", "0"}});
    ASSERT_EQ(sb.run({"service", "zebra", "start"}).status, 0);
    EXPECT_EQ(sb.read("/tmp/ospfd.conf").value_or(""), "router ospf\n network 10.0.0.0/8 area 0.0.0.0\n");
    EXPECT_EQ(sb.read("/tmp/zebra.conf").value_or(""), "hostname core\n");
}

}  // namespace
