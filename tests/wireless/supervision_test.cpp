// checkhostapd, restarthostapd and restarthostapd_ifneeded on real processes:
// fake daemons under the daemons' names that run, hang (ignore SIGTERM) or
// died, pid files naming them or another process, and the restarts seen as
// recorded starts and log lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/wireless/radio_test_support.h"
#include "tests/wireless/wifi_test_support.h"

namespace {

using harness::Sandbox;
using radio_test::lines;
using wifi_test::Keys;
using Lines = std::vector<std::string>;

const Keys ONE_RADIO = {{"radios", "1"}, {"radio0_driver", "ath9k"}};
const Keys LEGACY_RADIO = {{"radios", "1"}, {"radio0_driver", "legacy"}};

const char *const HOSTAPD_PID = "/var/run/wlan0_hostapd.pid";

std::string hostapd_start(const std::string &ifname) {
    return "-B -P /var/run/" + ifname + "_hostapd.pid /tmp/" + ifname + "_hostap.conf";
}

// What the pid file holds before the row runs.
enum class Daemon {
    NoPidFile,
    Running,    // a hostapd that ends on SIGTERM
    Hung,       // a hostapd that ignores SIGTERM
    Died,       // the pid of a hostapd that has exited
    OtherName,  // a live process that is no hostapd (the pid was reused)
    NoNumber,   // a pid file without a pid
};

const char *const DAEMON_WORDS[] = {"no pid file", "running", "hung", "died", "other process", "no number"};

// Sets the daemon up; the pid its file names (0 for none).
pid_t prepare_daemon(const Sandbox &sb, Daemon d) {
    pid_t pid = 0;
    switch (d) {
        case Daemon::NoPidFile: return 0;
        case Daemon::NoNumber: sb.write(HOSTAPD_PID, "none\n"); return 0;
        case Daemon::Running: pid = sb.fake_daemon("hostapd"); break;
        case Daemon::Hung: pid = sb.fake_daemon("hostapd", true); break;
        case Daemon::OtherName: pid = sb.fake_daemon("sleeper"); break;
        case Daemon::Died:
            pid = sb.fake_daemon("hostapd");
            sb.run({"kill", std::to_string(pid)});
            EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(pid); })) << "hostapd " << pid << " still runs";
            break;
    }
    sb.write(HOSTAPD_PID, std::to_string(pid) + "\n");
    return pid;
}

enum class Seen { Nothing, Died, Forced };

struct SuperviseCase {
    const char *row;
    Daemon daemon;
    Seen seen;
    bool pid_alive_after;  // the process the file names still runs
};

const SuperviseCase CASES[] = {
    {"checkhostapd", Daemon::NoPidFile, Seen::Nothing, false},
    {"checkhostapd", Daemon::Running, Seen::Nothing, true},
    {"checkhostapd", Daemon::Died, Seen::Died, false},
    {"checkhostapd", Daemon::OtherName, Seen::Died, true},
    {"checkhostapd", Daemon::NoNumber, Seen::Nothing, false},
    {"restarthostapd_ifneeded", Daemon::NoPidFile, Seen::Forced, false},
    {"restarthostapd_ifneeded", Daemon::Running, Seen::Nothing, true},
    {"restarthostapd_ifneeded", Daemon::Hung, Seen::Nothing, true},
    {"restarthostapd_ifneeded", Daemon::Died, Seen::Died, false},
    {"restarthostapd_ifneeded", Daemon::OtherName, Seen::Died, true},
    {"restarthostapd_ifneeded", Daemon::NoNumber, Seen::Nothing, false},
    {"restarthostapd", Daemon::NoPidFile, Seen::Forced, false},
    {"restarthostapd", Daemon::Hung, Seen::Forced, false},
    {"restarthostapd", Daemon::Died, Seen::Forced, false},
    {"restarthostapd", Daemon::OtherName, Seen::Forced, true},
    {"restarthostapd", Daemon::NoNumber, Seen::Forced, false},
};

TEST(Supervision, AccessPointDaemonByRowAndWhatItsPidFileNames) {
    for (const SuperviseCase &c : CASES) {
        Sandbox sb;
        sb.board(ONE_RADIO);
        sb.seed({{"wlan0_mode", "ap"}});
        sb.shim("hostapd");
        sb.shim("ifconfig");
        const pid_t pid = prepare_daemon(sb, c.daemon);
        const std::string said = std::string(c.row) + ", " + DAEMON_WORDS[static_cast<int>(c.daemon)];
        radio_test::service(sb, {c.row, "start"});

        const std::string logged_pid = std::to_string(pid);
        EXPECT_EQ(lines(sb.calls("hostapd")), c.seen != Seen::Nothing ? Lines{hostapd_start("wlan0")} : Lines{})
            << said;
        EXPECT_EQ(sb.logged("hostapd: daemon on wlan0 with pid " + logged_pid + " died, restarting...."),
                  c.seen == Seen::Died)
            << said;
        EXPECT_EQ(sb.logged("hostapd: daemon on wlan0 with pid " + logged_pid + " is forced to be restarted...."),
                  c.seen == Seen::Forced)
            << said;
        if (pid <= 0) continue;
        const bool settled = Sandbox::wait_until([&] { return sb.alive(pid) == c.pid_alive_after; });
        EXPECT_TRUE(settled) << said << ": pid " << pid << " alive " << sb.alive(pid);
        // Another process is never signalled; a live hostapd only by a restart.
        if (c.daemon == Daemon::OtherName) {
            EXPECT_EQ(sb.signals("sleeper"), std::vector<int>{}) << said;
        }
        if (c.daemon == Daemon::Running) {
            EXPECT_EQ(sb.signals("hostapd"), std::vector<int>{}) << said;
        }
    }
}

TEST(Supervision, RestartedAccessPointReaddressesItsUnbridgedInterfaces) {
    Sandbox sb;
    sb.board(ONE_RADIO);
    sb.seed({{"wlan0_mode", "ap"},
             {"wlan0_bridged", "0"},
             {"wlan0_ipaddr", "10.9.0.1"},
             {"wlan0_netmask", "255.255.255.0"},
             {"wlan0_vifs", "wlan0.1 wlan0.2"},
             {"wlan0.1_bridged", "0"},
             {"wlan0.1_ipaddr", "10.9.1.1"},
             {"wlan0.1_netmask", "255.255.255.0"},
             {"wlan0.1_mtu", "1400"}});
    sb.shim("hostapd");
    sb.shim("ifconfig");
    radio_test::service(sb, {"restarthostapd", "start"});
    EXPECT_EQ(lines(sb.calls("hostapd")), Lines{hostapd_start("wlan0")}) << "one hostapd for the mac80211 radio";
    EXPECT_EQ(lines(sb.calls("ifconfig")),
              (Lines{"wlan0 mtu 1500", "wlan0 txqueuelen 1000", "wlan0 10.9.0.1 netmask 255.255.255.0 up",
                     "wlan0.1 mtu 1400", "wlan0.1 txqueuelen 1000", "wlan0.1 10.9.1.1 netmask 255.255.255.0 up"}));
}

TEST(Supervision, LegacyVirtualInterfacesAreWatchedThroughTheirWholePidFilePath) {
    // 15 characters: "/var/run/<if>_hostapd.pid" has 36, a 32-character path would miss it.
    const std::string longest = "wlan0.longvif12";
    Sandbox sb;
    sb.board(LEGACY_RADIO);
    sb.seed({{"wlan0_mode", "ap"}, {"wlan0_vifs", longest + " wlan0.2 ../etc"}});
    sb.shim("hostapd");
    sb.shim("ifconfig");
    for (const std::string &ifname : {std::string("wlan0"), longest}) {
        const pid_t pid = sb.fake_daemon("hostapd");
        sb.write("/var/run/" + ifname + "_hostapd.pid", std::to_string(pid) + "\n");
    }
    radio_test::service(sb, {"restarthostapd_ifneeded", "start"});
    EXPECT_EQ(lines(sb.calls("hostapd")), Lines{hostapd_start("wlan0.2")});
    EXPECT_TRUE(sb.logged("virtual interface ../etc is no interface name"));
}

TEST(Supervision, DisabledRadiosAreLeftAlone) {
    Sandbox sb;
    sb.board({{"radios", "2"}});
    sb.seed({{"wlan0_net_mode", "disabled"}, {"wlan1_mode", "ap"}});
    sb.shim("hostapd");
    radio_test::service(sb, {"restarthostapd", "start"});
    EXPECT_EQ(lines(sb.calls("hostapd")), Lines{hostapd_start("wlan1")});
}

// A station's supplicant that died brings the whole wireless set-up and the
// WAN up again, not only a new supplicant.
TEST(Supervision, DeadStationSupplicantReconfiguresTheRadiosAndStartsTheWan) {
    Sandbox sb;
    radio_test::prepare(sb, ONE_RADIO,
                        {{"wlan0_mode", "sta"},
                         {"wlan0_ssid", "uplink"},
                         {"wlan0_akm", "disabled"},
                         {"wan_proto", "dhcp"},
                         {"lan_ifname", "br0"},
                         {"lan_ipaddr", "192.168.1.1"}});
    sb.shim("udhcpc");
    const pid_t hostapd = sb.fake_daemon("hostapd");
    sb.write(HOSTAPD_PID, std::to_string(hostapd) + "\n");  // not the station's daemon
    const pid_t dead = sb.fake_daemon("wpa_supplicant");
    sb.run({"kill", std::to_string(dead)});
    ASSERT_TRUE(Sandbox::wait_until([&] { return !sb.alive(dead); }));
    sb.write("/var/run/wlan0_wpa_supplicant.pid", std::to_string(dead) + "\n");

    radio_test::service(sb, {"checkhostapd", "start"});
    EXPECT_TRUE(sb.logged("wpa_supplicant: daemon on wlan0 with pid " + std::to_string(dead) + " died, restarting...."));
    EXPECT_TRUE(radio_test::has_link(sb, "wlan0")) << "the radio was configured again";
    EXPECT_EQ(radio_test::lines_starting(sb, "wpa_supplicant", "-P /var/run/wlan0_wpa_supplicant.pid"),
              Lines{"-P /var/run/wlan0_wpa_supplicant.pid -B -Dnl80211 -iwlan0 -c /tmp/wlan0_wpa_supplicant.conf"});
    const bool dhcp_on_station = Sandbox::wait_until([&] {
        for (const auto &call : sb.calls("udhcpc"))
            for (const std::string &word : call)
                if (word == "wlan0") return true;
        return false;
    });
    EXPECT_TRUE(dhcp_on_station) << "udhcpc calls:\n" << testing::PrintToString(lines(sb.calls("udhcpc")));
}

TEST(Supervision, LiveStationSupplicantIsLeftRunning) {
    Sandbox sb;
    sb.board(ONE_RADIO);
    sb.seed({{"wlan0_mode", "wdssta"}});
    sb.shim("hostapd");
    const pid_t supplicant = sb.fake_daemon("wpa_supplicant");
    sb.write("/var/run/wlan0_wpa_supplicant.pid", std::to_string(supplicant) + "\n");
    radio_test::service(sb, {"restarthostapd_ifneeded", "start"});
    EXPECT_TRUE(sb.alive(supplicant));
    EXPECT_EQ(sb.signals("wpa_supplicant"), std::vector<int>{});
    EXPECT_TRUE(sb.calls("hostapd").empty());
    EXPECT_FALSE(sb.logged("restart"));
}

}  // namespace
