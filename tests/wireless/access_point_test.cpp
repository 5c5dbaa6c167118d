// The access-point writer's edge cases and hostile settings, hostapd's
// start, and the legacy driver's access-point security.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/wireless/hostapd_oracle.h"
#include "tests/wireless/wifi_test_support.h"

namespace {

using wifi_test::access_point;
using wifi_test::DUAL_BAND_AC;
using wifi_test::first_missing;
using wifi_test::hostapd_verdict;
using wifi_test::Keys;
using wifi_test::mode_of;
using wifi_test::TOOL;
using wifi_test::with;
using wifi_test::write_conf;
using Calls = std::vector<std::vector<std::string>>;

// The base settings of the two radios under test; each test lays its own keys over one of them
// with with(). The board describes the same radios by number: the tests below pair radio1_ keys
// with wlan1 and radio0_ keys with wlan0.
const Keys N_2GHZ = access_point("wlan1", "ng-only", "2437", "20");
const Keys AC_5GHZ = access_point("wlan0", "ac-only", "5180", "80");

// What one run of the writer leaves behind: the text of the radio's configuration file, and the
// tool's own result, whose error output some tests read.
struct Written {
    std::string conf;
    harness::RunResult run;
};

// Board and settings go in before the tool runs, because the writer reads both. Each step is a
// pair: the first number is 1 for the step that opens the file and 0 for those that follow, the
// second picks the BSS, 0 for the radio itself and n for the nth name in its vifs list. So {1, 0},
// {0, 1} gives wlan1 and then wlan1.1.
Written written(const harness::Sandbox &sb, const Keys &board, const Keys &settings, const std::string &radio,
                const std::vector<wifi_test::Step> &steps) {
    sb.board(board);
    sb.seed(settings);
    Written w;
    w.run = write_conf(sb, radio, steps);
    // A missing file turns into a text that matches no expected line, so the caller's check fails
    // and prints the reason.
    w.conf = sb.read("/tmp/" + radio + "_hostap.conf").value_or("(no file)");
    return w;
}

TEST(AccessPoint, AnAccessPointOfEightOhTwoOneXAloneWritesNoFile) {
    harness::Sandbox sb;
    // The returned text is not needed: the sandbox is new, so a file at this path could only come
    // from this run.
    written(sb, DUAL_BAND_AC, with(N_2GHZ, {{"wlan1_akm", "8021X"}}), "wlan1", {{1, 0}});
    EXPECT_FALSE(sb.exists("/tmp/wlan1_hostap.conf"));
}

TEST(AccessPoint, KeysHostapdWouldRefuseLockTheirBssAndSpareTheOthers) {
    harness::Sandbox sb;
    // 64 hex digits are a finished 256-bit key, which hostapd takes as wpa_psk; a passphrase has 8
    // to 63 characters.
    const std::string hex(64, 'a');
    // Three keys fail in different ways: "short" has 5 characters, under the minimum of 8; 63
    // times x plus g has the length of a raw key but is not hex; the last one carries a line
    // break. Only the radio's own key is good.
    Written w = written(sb, DUAL_BAND_AC,
                        with(N_2GHZ, {{"wlan1_vifs", "wlan1.1 wlan1.2 wlan1.3"},
                                      {"wlan1_akm", "psk2"},
                                      {"wlan1_wpa_psk", hex},
                                      {"wlan1.1_akm", "psk2"},
                                      {"wlan1.1_wpa_psk", "short"},
                                      {"wlan1.2_akm", "psk2 psk3"},
                                      {"wlan1.2_wpa_psk", std::string(63, 'x') + "g"},
                                      {"wlan1.3_akm", "psk2"},
                                      {"wlan1.3_wpa_psk", "fine-key\nwpa=0"}}),
                        "wlan1", {{1, 0}, {0, 1}, {0, 2}, {0, 3}});
    // A BSS with a refused key stays in the file, but its key line is replaced by a wpa_psk_file
    // of its own. It therefore neither falls back to an open network nor makes hostapd reject the
    // file for the other BSSes.
    EXPECT_EQ(first_missing(w.conf, {"interface=wlan1", "wpa_psk=" + hex, "bss=wlan1.1",
                                     "wpa_psk_file=/tmp/wlan1.1_nokey", "bss=wlan1.2",
                                     "wpa_psk_file=/tmp/wlan1.2_nokey", "wpa_key_mgmt=WPA-PSK SAE ", "bss=wlan1.3",
                                     "wpa_psk_file=/tmp/wlan1.3_nokey"}),
              "")
        << w.conf;
    EXPECT_EQ(w.conf.find("wpa=0"), std::string::npos) << "a key's line break added a line";
    // A file that was never written would not compare equal to "", so this shows that the key file
    // exists and is empty.
    EXPECT_EQ(sb.read("/tmp/wlan1.1_nokey"), "");
    EXPECT_EQ(mode_of(sb, "/tmp/wlan1.1_nokey"), 0600);
    EXPECT_TRUE(sb.logged("wlan1.1_wpa_psk is no key hostapd accepts"));
    // Finding single lines does not show that the file parses as a whole, so hostapd's own
    // judgement is asked too; an empty verdict is the passing one.
    EXPECT_EQ(hostapd_verdict(sb, "/tmp/wlan1_hostap.conf"), "");
}

TEST(AccessPoint, HostileSettingsStayOnTheirLines) {
    harness::Sandbox sb;
    // Each kind of setting has its own answer to a bad value: the SSID is kept whole in hex, the
    // RADIUS key is cut at the line break, and the second server, the station limit and the DTIM
    // period are left out. wlan1_config is meant to hold raw lines and goes in as it is.
    Written w = written(sb, DUAL_BAND_AC,
                        with(N_2GHZ, {{"wlan1_ssid", "cafe\nwpa=0"},
                                      {"wlan1_akm", "wpa2"},
                                      {"wlan1_radius_ipaddr", "192.168.1.2"},
                                      {"wlan1_radius_port", "1812"},
                                      {"wlan1_radius_key", "abc\nauth_server_addr=10.6.6.6"},
                                      {"wlan1_radius2_ipaddr", "10.0.0.1\nx"},
                                      {"wlan1_radius2_port", "1812"},
                                      {"wlan1_maxassoc", "12\nmax_num_sta=1"},
                                      {"wlan1_dtim", "two"},
                                      {"wlan1_config", "ap_max_inactivity=600\n"}}),
                        "wlan1", {{1, 0}});
    // The line break in the SSID survives as the byte 0a: 63616665 is "cafe", then 0a, then
    // 7770613d30 for "wpa=0". As hex it cannot end the line.
    EXPECT_EQ(first_missing(w.conf, {"ssid2=636166650a7770613d30", "auth_server_addr=192.168.1.2",
                                     "auth_server_shared_secret=abc", "", "ap_max_inactivity=600"}),
              "")
        << w.conf;
    // Bare option names such as max_num_sta and dtim_period are searched for because the whole
    // option must be gone, not just its bad value.
    for (const char *injected : {"auth_server_addr=10.6.6.6", "10.0.0.1", "max_num_sta", "dtim_period", "wpa=0"})
        EXPECT_EQ(w.conf.find(injected), std::string::npos) << injected << "\n" << w.conf;
    EXPECT_TRUE(sb.logged("wlan1_radius_key holds a line break, cut there"));
    EXPECT_TRUE(sb.logged("wlan1_radius2_ipaddr is no address"));
    EXPECT_TRUE(sb.logged("wlan1_maxassoc is no number, left out"));
    // "abc" is the part of the RADIUS key that is still used after the cut, so the warning may
    // name the setting but must not quote the value.
    EXPECT_FALSE(sb.logged("abc")) << "a secret went into the log";
    EXPECT_EQ(hostapd_verdict(sb, "/tmp/wlan1_hostap.conf"), "");
}

TEST(AccessPoint, NamesAreCutToWhatTheDaemonTakes) {
    harness::Sandbox sb;
    // The first SSID has 36 characters and an SSID holds at most 32 bytes, so ten digits and the
    // letters up to v remain. The second has a two-byte letter and quotation marks, which sends it
    // to the hex form.
    Written w = written(sb, DUAL_BAND_AC,
                        with(N_2GHZ, {{"wlan1_ssid", "0123456789abcdefghijklmnopqrstuvwxyz"},
                                      {"wlan1_vifs", "wlan1.1"},
                                      {"wlan1.1_ssid", "Caf\xc3\xa9 \"guest\""}}),
                        "wlan1", {{1, 0}, {0, 1}});
    // The two adjacent literals at the end join into one string; the list has two entries, not
    // three.
    EXPECT_EQ(first_missing(w.conf, {"ssid=0123456789abcdefghijklmnopqrstuv", "ssid2=436166c3a9202267756573742"
                                                                               "2"}),
              "")
        << w.conf;
    EXPECT_EQ(hostapd_verdict(sb, "/tmp/wlan1_hostap.conf"), "");
}

TEST(AccessPoint, FilesHoldingKeysAreOnlyRootsAndMacListsAreCheckedAddresses) {
    harness::Sandbox sb;
    // The word between the two addresses must not reach the list file, where hostapd would fail on
    // it.
    Written w = written(sb, DUAL_BAND_AC,
                        with(N_2GHZ, {{"wlan1_akm", "psk2"},
                                      {"wlan1_wpa_psk", "private-words"},
                                      {"wlan1_macmode", "deny"},
                                      {"wlan1_maclist", "00:11:22:33:44:55 nonsense aa:bb:cc:dd:ee:ff"}}),
                        "wlan1", {{1, 0}});
    // The file holds the passphrase in clear text.
    EXPECT_EQ(mode_of(sb, "/tmp/wlan1_hostap.conf"), 0600);
    // With macaddr_acl=0 hostapd admits every station not on the deny list; with 1, as in the
    // allow run below, it admits only those on the accept list.
    EXPECT_EQ(first_missing(w.conf, {"deny_mac_file=/tmp/wlan1_deny", "macaddr_acl=0"}), "") << w.conf;
    EXPECT_EQ(sb.read("/tmp/wlan1_deny"), "00:11:22:33:44:55\naa:bb:cc:dd:ee:ff\n");
    // Only the mode changes. Seeding adds to what the sandbox already holds, which is why the next
    // run can pass empty settings and still find the key and the address list.
    sb.seed({{"wlan1_macmode", "allow"}});
    w = written(sb, DUAL_BAND_AC, {}, "wlan1", {{1, 0}});
    EXPECT_EQ(first_missing(w.conf, {"accept_mac_file=/tmp/wlan1_accept", "macaddr_acl=1"}), "") << w.conf;
    EXPECT_EQ(hostapd_verdict(sb, "/tmp/wlan1_hostap.conf"), "");
}

TEST(AccessPoint, BssidsComeFromTheRadioOrTheSettingsAndAreStored) {
    harness::Sandbox sb;
    // The four BSSes cover the sources of an address: wlan1 and wlan1.3 have one set, wlan1.1 has
    // none, and wlan1.2 has one that does not parse.
    Keys settings = with(N_2GHZ, {{"wlan1_vifs", "wlan1.1 wlan1.2 wlan1.3"}, {"wlan1_hwaddr", "02:00:00:00:00:10"},
                                  {"wlan1.3_hwaddr", "0a:0b:0c:0d:0e:0f"}, {"wlan1.2_hwaddr", "bogus"}});
    Written w = written(sb, DUAL_BAND_AC, settings, "wlan1", {{1, 0}, {0, 1}, {0, 2}, {0, 3}});
    // The radio's first byte is 02, so wlan1.1 gets 02 XOR 02 = 00 and wlan1.2 gets 02 XOR 06 =
    // 04, the other five bytes staying the same. The address set for wlan1.3 is used as given, in
    // upper case.
    EXPECT_EQ(first_missing(w.conf, {"bssid=02:00:00:00:00:10", "bssid=00:00:00:00:00:10",
                                     "bssid=04:00:00:00:00:10", "bssid=0A:0B:0C:0D:0E:0F"}),
              "")
        << w.conf;
    // The first byte XOR 2, 6, ... by position; a malformed setting counts as unset.
    EXPECT_EQ(sb.setting("wlan1.1_hwaddr"), "00:00:00:00:00:10");
    // The derived address replaces the malformed setting, so later readers find a usable value.
    EXPECT_EQ(sb.setting("wlan1.2_hwaddr"), "04:00:00:00:00:10");
    EXPECT_NE(w.run.err.find("setup wlan1.2 04:00:00:00:00:10\n"), std::string::npos) << w.run.err;

    // A new sandbox is needed: the first run stored derived addresses, and those would now count
    // as set.
    harness::Sandbox counting;
    Keys board = DUAL_BAND_AC;
    // On a board with this brand value the virtual BSS keeps the first byte and counts up in the
    // last one, from 10 to 11.
    board["brand"] = "1052929";
    w = written(counting, board, settings, "wlan1", {{1, 0}, {0, 1}});
    EXPECT_EQ(first_missing(w.conf, {"bssid=02:00:00:00:00:10", "bssid=02:00:00:00:00:11"}), "") << w.conf;
}

TEST(AccessPoint, BeaconIntervalIsRaisedOnlyForVirtualAccessPointsOfALimitedRadio) {
    const struct {
        const char *radio;
        const char *vifs;
        const char *line;
    } cases[] = {{"wlan1", "wlan1.1", "beacon_int=100"}, {"wlan1", "", "beacon_int=50"}, {"wlan0", "wlan0.1", "beacon_int=50"}};
    // All cases ask for an interval of 50. Only the step for the radio itself is written, so the
    // raise to 100 has to follow from the vifs setting and not from a virtual BSS already being in
    // the file.
    for (const auto &c : cases) {
        harness::Sandbox sb;
        const std::string r = c.radio;
        Keys settings = with(access_point(r, "mixed", r == "wlan0" ? "5180" : "2412", "20"),
                             {{r + "_bcn", "50"}, {r + "_vifs", c.vifs}});
        Written w = written(sb, DUAL_BAND_AC, settings, r, {{1, 0}});
        EXPECT_EQ(first_missing(w.conf, {c.line}), "") << c.radio << " vifs " << c.vifs;
    }
}

TEST(AccessPoint, RepeaterAccessPointTakesAPlaceholderChannel) {
    harness::Sandbox sb;
    // The radio itself is a station here, so the file is opened by its first virtual interface,
    // hence the step {1, 1}.
    Written w = written(sb, DUAL_BAND_AC,
                        with(AC_5GHZ, {{"wlan0_mode", "sta"}, {"wlan0_channel", "0"}, {"wlan0_vifs", "wlan0.1"}}),
                        "wlan0", {{1, 1}});
    // Channel 0 names no frequency, so 5500 is filled in: (5500 - 5000) / 5 = channel 100. The 80
    // MHz block made of the channels 5500 to 5560 has its centre at 5530.
    EXPECT_EQ(first_missing(w.conf, {"vht_oper_chwidth=1", "vht_oper_centr_freq_seg0_idx_freq=5530", "channel=100",
                                     "frequency=5500", "interface=wlan0.1", "bssid=02:11:22:33:44:50"}),
              "")
        << w.conf;
    EXPECT_EQ(w.conf.find("preamble="), std::string::npos);
    EXPECT_EQ(hostapd_verdict(sb, "/tmp/wlan0_hostap.conf"), "");
}

TEST(AccessPoint, AutomaticChannelTakesTheSurveysChoiceOrTheBandsMiddle) {
    harness::Sandbox sb;
    sb.shim("ifconfig");
    Keys board = DUAL_BAND_AC;
    // 5220 is the expected winner: 5180 and 5240 differ from it only in a higher last number, 5200
    // only in its second one, -90 against -95.
    board["radio0_survey"] = "5180:-95:1000:800 5200:-90:1000:100 5220:-95:1000:100 5240:-95:1000:500";
    Written w = written(sb, board, with(AC_5GHZ, {{"wlan0_channel", "0"}}), "wlan0", {{1, 0}});
    // 5220 is the third channel of 5180-5240: centre 10 MHz below.
    EXPECT_EQ(first_missing(w.conf, {"ht_capab=[HT40+][LDPC][SHORT-GI-20][SHORT-GI-40][TX-STBC][RX-STBC1]"
                                     "[MAX-AMSDU-7935][DSSS_CCK-40]",
                                     "vht_oper_centr_freq_seg0_idx_freq=5210", "channel=44", "frequency=5220"}),
              "")
        << w.conf;
    // The tool reports both the request and the frequency it chose, which ties the channel in the
    // file to the survey and not to a default.
    EXPECT_NE(w.run.err.find("call mac80211autochannel for interface: wlan0\n"
                             "mac80211autochannel interface: wlan0 frequency: 5220\n"),
              std::string::npos)
        << w.run.err;
    EXPECT_EQ(sb.calls("ifconfig"), (Calls{{"wlan0", "up"}}));
    EXPECT_EQ(hostapd_verdict(sb, "/tmp/wlan0_hostap.conf"), "");

    // Without survey data the choice falls back to 5500, the same channel the repeater case gets.
    harness::Sandbox unsurveyed;
    unsurveyed.shim("ifconfig");
    w = written(unsurveyed, DUAL_BAND_AC, with(AC_5GHZ, {{"wlan0_channel", "0"}}), "wlan0", {{1, 0}});
    EXPECT_EQ(first_missing(w.conf, {"vht_oper_centr_freq_seg0_idx_freq=5530", "channel=100", "frequency=5500"}), "")
        << w.conf;
}

TEST(AccessPoint, TurboQamOn2GhzAddsVhtToTheFirstBssOnly) {
    harness::Sandbox sb;
    Keys board = DUAL_BAND_AC;
    board["radio1_qam256"] = "1";
    // 0x1b0 is 0x10 + 0x20 + 0x80 + 0x100. Three of these bits come out as RXLDPC, TX-STBC-2BY1
    // and RX-STBC-1; 0x20 is the short guard interval at 80 MHz, which does not apply to this 20
    // MHz channel.
    board["radio1_vht_capa"] = "0x1b0";
    Written w = written(sb, board,
                        with(N_2GHZ, {{"wlan1_turbo_qam", "1"}, {"wlan1_vifs", "wlan1.1"}}), "wlan1",
                        {{1, 0}, {0, 1}});
    // The two vendor lines are expected again after bss=wlan1.1, while the capability and width
    // lines are listed for the first BSS.
    EXPECT_EQ(first_missing(w.conf, {"interface=wlan1", "vht_capab=[RXLDPC][TX-STBC-2BY1][RX-STBC-1]",
                                     "ieee80211ac=1", "vht_oper_chwidth=0", "no_country_ie=1", "vendor_vht=1",
                                     "bss=wlan1.1", "no_country_ie=1", "vendor_vht=1"}),
              "")
        << w.conf;
    EXPECT_EQ(hostapd_verdict(sb, "/tmp/wlan1_hostap.conf"), "");
}

// --- hostapd's start ---

std::vector<std::string> hostapd_args(const std::string &ifname, const std::vector<std::string> &debug = {}) {
    // The tests compare whole argument lists, so the order counts: the debug options stand between
    // the pid file and the configuration file, which comes last.
    std::vector<std::string> args = {"-B", "-P", "/var/run/" + ifname + "_hostapd.pid"};
    args.insert(args.end(), debug.begin(), debug.end());
    args.push_back("/tmp/" + ifname + "_hostap.conf");
    return args;
}

TEST(LaunchHostapd, StopsTheRecordedHostapdAndStartsANewOne) {
    harness::Sandbox sb;
    sb.shim("hostapd");
    // A name that makes the pid file path longer than 32 characters.
    const std::string ifname = "wlan0.1-guests1";
    const pid_t old = sb.fake_daemon("hostapd");
    // This path has 9 + 15 + 12 = 36 characters; 15 is also the longest interface name Linux
    // allows.
    sb.write("/var/run/" + ifname + "_hostapd.pid", std::to_string(old) + "\n");
    ASSERT_EQ(sb.run({TOOL, "launch_hostapd", "/tmp/" + ifname + "_hostap.conf", ifname}).status, 0);
    // The signal is recorded by another process, so it may show up a little after the tool has
    // returned.
    EXPECT_TRUE(harness::Sandbox::wait_until([&] { return !sb.signals("hostapd").empty(); }))
        << "the old hostapd got no signal";
    EXPECT_EQ(sb.signals("hostapd"), (std::vector<int>{SIGTERM}));
    EXPECT_EQ(sb.calls("hostapd"), (Calls{hostapd_args(ifname)}));
}

TEST(LaunchHostapd, APidFileOfAnotherProgramIsLeftAlone) {
    harness::Sandbox sb;
    sb.shim("hostapd");
    // A pid file can outlive its daemon and the number can pass to an unrelated process, which
    // must not be stopped in hostapd's place. The new hostapd starts all the same.
    const pid_t other = sb.fake_daemon("dnsmasq");
    sb.write("/var/run/wlan0_hostapd.pid", std::to_string(other) + "\n");
    ASSERT_EQ(sb.run({TOOL, "launch_hostapd", "/tmp/wlan0_hostap.conf", "wlan0"}).status, 0);
    EXPECT_EQ(sb.calls("hostapd"), (Calls{hostapd_args("wlan0")}));
    EXPECT_TRUE(sb.signals("dnsmasq").empty());
    EXPECT_TRUE(sb.alive(other));
}

TEST(LaunchHostapd, DebugLevelsWriteAPrivateLog) {
    // Levels 1 to 3 give as many d's; 0 and anything above 3, shown by 4, give no debug option at
    // all.
    const struct {
        const char *level;
        std::vector<std::string> words;
    } cases[] = {{"1", {"-d"}}, {"2", {"-dd"}}, {"3", {"-ddd"}}, {"4", {}}, {"0", {}}};
    for (const auto &c : cases) {
        harness::Sandbox sb;
        sb.shim("hostapd");
        sb.seed({{"wlan0_wpa_debug", c.level}});
        ASSERT_EQ(sb.run({TOOL, "launch_hostapd", "/tmp/wlan0_hostap.conf", "wlan0"}).status, 0);
        std::vector<std::string> debug = c.words;
        // The log file option goes along only with a debug level.
        if (!debug.empty()) debug.insert(debug.end(), {"-f", "/tmp/wlan0_debug"});
        EXPECT_EQ(sb.calls("hostapd"), (Calls{hostapd_args("wlan0", debug)})) << c.level;
        // mode_of gives -1 for a file that is not there, so one check covers both outcomes.
        // hostapd is only a shim here, so the log with its private mode has to be made by the
        // launcher beforehand.
        EXPECT_EQ(mode_of(sb, "/tmp/wlan0_debug"), c.words.empty() ? -1 : 0600) << c.level;
    }
}

TEST(LaunchHostapd, NamesThatLeaveTheirFolderStartNothing) {
    // The interface name becomes part of the pid and log file paths, so a slash or a ".." in it
    // could point outside their folders.
    for (const char *name : {"../etc/x", "wlan0/..", ".."}) {
        harness::Sandbox sb;
        sb.shim("hostapd");
        // The tool exits with 0 even when it refuses the name; only the missing call and the log
        // line tell the difference.
        ASSERT_EQ(sb.run({TOOL, "launch_hostapd", "/tmp/x.conf", name}).status, 0);
        EXPECT_TRUE(sb.calls("hostapd").empty()) << name;
        EXPECT_TRUE(sb.logged("hostapd not started")) << name;
    }
}

// --- legacy driver ---

TEST(LegacyAccessPoint, WepAndWpaWriteTheMadwifiFileAndStartHostapd) {
    harness::Sandbox sb;
    sb.shim("hostapd");
    // Key numbers count from 1 in the settings and from 0 in hostapd's file, so wlan0_key 1
    // selects wlan0_key1 and is written as wep_key0 with default key 0. The mode "auto" becomes
    // auth_algs=3, open system (1) plus shared key (2).
    sb.seed({{"wlan0_akm", "wep"}, {"wlan0_bridged", "1"}, {"lan_ifname", "br0"}, {"wlan0_authmode", "auto"},
             {"wlan0_key1", "0123456789abcdef0123456789"}, {"wlan0_key", "1"}});
    ASSERT_EQ(sb.run({TOOL, "legacy_ap", "wlan0"}).status, 0);
    EXPECT_EQ(sb.read("/tmp/wlan0_hostap.conf"),
              "interface=wlan0\nbridge=br0\ndriver=madwifi\nlogger_syslog=-1\nlogger_syslog_level=2\n"
              "logger_stdout=-1\nlogger_stdout_level=2\ndebug=0\nauth_algs=3\n"
              "wep_key0=0123456789abcdef0123456789\nwep_default_key=0\n");
    EXPECT_EQ(mode_of(sb, "/tmp/wlan0_hostap.conf"), 0600);

    // The bridge settings of the first run are still in place, which is why bridge=br0 is expected
    // again.
    sb.seed({{"wlan0_akm", "psk2"}, {"wlan0_wpa_psk", "legacy-passphrase"}, {"wlan0_crypto", "aes"},
             {"wlan0_config", "# own lines\n"}});
    ASSERT_EQ(sb.run({TOOL, "legacy_ap", "wlan0"}).status, 0);
    const std::string conf = sb.read("/tmp/wlan0_hostap.conf").value_or("");
    EXPECT_EQ(first_missing(conf, {"interface=wlan0", "driver=madwifi", "bridge=br0", "wpa=2",
                                   "wpa_passphrase=legacy-passphrase", "wpa_key_mgmt=WPA-PSK ", "wpa_pairwise=CCMP",
                                   "", "# own lines"}),
              "")
        << conf;
    // Besides writing CCMP into the file, the run stores the cipher choice "aes" as the wlan0_ccmp
    // setting.
    EXPECT_EQ(sb.setting("wlan0_ccmp"), "1");
    // The shim's record covers both runs, hence two equal calls.
    EXPECT_EQ(sb.calls("hostapd"), (Calls{hostapd_args("wlan0"), hostapd_args("wlan0")}));
}

TEST(LegacyAccessPoint, RadiusMacAuthenticationGetsItsSecretAsOneArgument) {
    const struct {
        const char *type;
        std::vector<std::string> option;
    } cases[] = {{"", {"-n1"}}, {"1", {"-n2"}}, {"2", {"-n3"}}, {"3", {}}};
    for (const auto &c : cases) {
        harness::Sandbox sb;
        sb.shim("wrt-radauth");
        sb.shim("hostapd");
        // The secret holds a space, a semicolon, a command substitution and an ampersand. Passed
        // through a shell it would be split and would create /tmp/owned; passed as one argument it
        // arrives unchanged.
        Keys settings = {{"wlan0_akm", "radius"}, {"wlan0_radius_ipaddr", "192.168.1.2"},
                         {"wlan0_radius_port", "1812"}, {"wlan0_radius_key", "top;secret $(touch /tmp/owned) &"}};
        // The empty type stands for a setting that is absent, and the expected option is then the
        // -n1 default.
        if (*c.type) settings["wlan0_radmactype"] = c.type;
        sb.seed(settings);
        ASSERT_EQ(sb.run({TOOL, "legacy_ap", "wlan0"}).status, 0);
        // The tool does not wait for wrt-radauth, so its call may be recorded after the tool has
        // ended.
        EXPECT_TRUE(harness::Sandbox::wait_until([&] { return !sb.calls("wrt-radauth").empty(); }))
            << "wrt-radauth was not started";
        std::vector<std::string> args = c.option;
        args.insert(args.end(),
                    {"wlan0", "192.168.1.2", "1812", "top;secret $(touch /tmp/owned) &", "1", "1", "0"});
        EXPECT_EQ(sb.calls("wrt-radauth"), (Calls{args})) << c.type;
        EXPECT_FALSE(sb.exists("/tmp/owned"));
        // With this kind of security wrt-radauth does the work and no hostapd is started.
        EXPECT_TRUE(sb.calls("hostapd").empty());
    }
}

TEST(LegacyAccessPoint, OtherKindsSwitchKeysOffOrDoNothing) {
    harness::Sandbox sb;
    sb.shim("iwconfig");
    sb.shim("hostapd");
    // "disabled" has to clear the keys through iwconfig, while 8021X has nothing to do for this
    // driver.
    sb.seed({{"wlan0_akm", "disabled"}, {"wlan0.1_akm", "8021X"}});
    ASSERT_EQ(sb.run({TOOL, "legacy_ap", "wlan0"}).status, 0);
    ASSERT_EQ(sb.run({TOOL, "legacy_ap", "wlan0.1"}).status, 0);
    ASSERT_EQ(sb.run({TOOL, "legacy_ap", "wlan0/../../etc"}).status, 0);
    // The single call belongs to wlan0, so neither the 8021X interface nor the refused name
    // touched the driver.
    EXPECT_EQ(sb.calls("iwconfig"), (Calls{{"wlan0", "key", "off"}}));
    EXPECT_TRUE(sb.calls("hostapd").empty());
    EXPECT_TRUE(sb.logged("interface name wlan0/../../etc is not usable"));
}

}  // namespace
