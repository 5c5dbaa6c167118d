// The radio switch rows (radio_off, radio_on and their per-radio forms): the
// soft block of a made-up rfkill class (a tmpfs over /sys/class holding the
// switches the kernel would offer), or, without one, the radio's interfaces
// (veth devices) taken down and up. And radio_timer: started by its settings,
// stopped as a process.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/wireless/radio_test_support.h"
#include "tests/wireless/wifi_test_support.h"

namespace {

using harness::Sandbox;
using radio_test::is_up;
using radio_test::service;
using wifi_test::Keys;

// Two radios give rows ending in _0 and _1 a target each and leave radio_off_2 without one. The
// interface tests rely on wlan0 belonging to phy0 and wlan1 to phy1.
const Keys TWO_RADIOS = {{"radios", "2"}, {"radio1_driver", "ath10k_pci"}, {"radio1_bands", "5g"}};

// rfkill0: phy0's wireless switch; rfkill1: a Bluetooth switch named like a
// PHY, which is not a radio's; rfkill2: phy1's.
void rfkill_class(const Sandbox &sb) {
    // The tmpfs hides everything under /sys/class, /sys/class/net included, so is_up() would read
    // "0" for each interface after this call. The steps are chained with && so that one failure
    // shows in the status checked below.
    std::string script = "mount -t tmpfs sys /sys/class";
    const char *const switches[][2] = {{"wlan", "phy0"}, {"bluetooth", "phy1"}, {"wlan", "phy1"}};
    for (int k = 0; k < 3; ++k) {
        const std::string dir = "/sys/class/rfkill/rfkill" + std::to_string(k);
        // Each switch starts at soft 0, so a 1 read later was written by a row.
        script += " && mkdir -p " + dir + " && echo " + switches[k][0] + " > " + dir + "/type && echo " +
                  switches[k][1] + " > " + dir + "/name && echo 0 > " + dir + "/soft";
    }
    harness::RunResult r = sb.sh(script);
    // ASSERT_EQ leaves only this helper; the calling test is marked failed but runs on.
    ASSERT_EQ(r.status, 0) << r.err;
}

std::string soft(const Sandbox &sb, int k) {
    // A missing file reads as "(none)", which equals neither "0" nor "1"; otherwise the text is
    // cut at the line end, "1\n" to "1".
    std::string value = sb.read("/sys/class/rfkill/rfkill" + std::to_string(k) + "/soft").value_or("(none)");
    return value.substr(0, value.find('\n'));
}

// Every case gets a fresh sandbox, and the values are those after its last row. With radio_off
// then radio_on_0, phy0 goes 0, 1, 0 while phy1 stays at 1. The Bluetooth switch must stay 0
// throughout, which fails if switches are matched by name without their type.
TEST(RadioSwitch, RowsSetTheSoftBlockOfTheirRadiosPhy) {
    const struct {
        std::vector<const char *> rows;  // run in order
        std::string phy0, bluetooth, phy1;
    } cases[] = {
        {{"radio_off"}, "1", "0", "1"},
        {{"radio_off_1"}, "0", "0", "1"},
        {{"radio_off", "radio_on_0"}, "0", "0", "1"},
        {{"radio_off", "radio_on"}, "0", "0", "0"},
        {{"radio_off_2"}, "0", "0", "0"},  // no third radio
    };
    for (const auto &c : cases) {
        Sandbox sb;
        sb.board(TWO_RADIOS);
        rfkill_class(sb);
        std::string said;
        for (const char *row : c.rows) {
            service(sb, {row, "start"});
            said += std::string(row) + " ";
        }
        EXPECT_EQ(soft(sb, 0), c.phy0) << said;
        EXPECT_EQ(soft(sb, 1), c.bluetooth) << said;
        EXPECT_EQ(soft(sb, 2), c.phy1) << said;
        // The message belongs to the fallback on interfaces, so its absence shows that the
        // switches were used.
        EXPECT_FALSE(sb.logged("no rfkill switch")) << said;
    }
}

TEST(RadioSwitch, StopDoesNothing) {
    Sandbox sb;
    sb.board(TWO_RADIOS);
    rfkill_class(sb);
    service(sb, {"radio_off", "start"});
    // Neither stop may act as the opposite row: stopping radio_off must not lift the block, and
    // stopping radio_on_1 must not touch phy1.
    service(sb, {"radio_off", "stop"});
    service(sb, {"radio_on_1", "stop"});
    EXPECT_EQ(soft(sb, 0), "1");
    EXPECT_EQ(soft(sb, 2), "1");
}

TEST(RadioSwitch, WithoutRfkillTheRadiosInterfacesGoDownAndUp) {
    Sandbox sb;
    sb.board(TWO_RADIOS);
    // The explicit exit is needed because a shell loop returns only the status of its last round.
    harness::RunResult r = sb.sh("for i in wlan0 wlan0.1 wlan1 eth0; do ip link add $i type veth && ip link set $i up || exit 1; done");
    ASSERT_EQ(r.status, 0) << r.err;

    service(sb, {"radio_off_0", "start"});
    EXPECT_FALSE(is_up(sb, "wlan0"));
    EXPECT_FALSE(is_up(sb, "wlan0.1"));
    EXPECT_TRUE(is_up(sb, "wlan1"));
    EXPECT_TRUE(sb.logged("wireless: radio 0 (phy0) has no rfkill switch: its interfaces are taken down"));

    // wlan0 is already down here, so wlan1 is the one that shows the row reaching the second
    // radio.
    service(sb, {"radio_off", "start"});
    EXPECT_FALSE(is_up(sb, "wlan1"));
    EXPECT_TRUE(is_up(sb, "eth0")) << "no radio's interface";

    service(sb, {"radio_on", "start"});
    for (const char *ifname : {"wlan0", "wlan0.1", "wlan1", "eth0"}) EXPECT_TRUE(is_up(sb, ifname)) << ifname;
}

TEST(RadioTimer, StartsOnlyWithAScheduleForARadioThatIsOn) {
    const struct {
        const char *name;
        Keys settings;
        bool started;
    } cases[] = {
        {"no schedule", {}, false},
        {"schedules switched off", {{"radio0_timer_enable", "0"}, {"radio2_timer_enable", "0"}}, false},
        {"schedule of radio 1", {{"radio1_timer_enable", "1"}}, true},
        {"every radio disabled",
         {{"radio0_timer_enable", "1"},
          {"wlan0_net_mode", "disabled"},
          {"wlan1_net_mode", "disabled"},
          {"wlan2_net_mode", "disabled"}},
         false},
        {"one radio on", {{"radio2_timer_enable", "1"}, {"wlan0_net_mode", "disabled"}, {"wlan1_net_mode", "disabled"}},
         true},
    };
    for (const auto &c : cases) {
        Sandbox sb;
        sb.board(TWO_RADIOS);
        sb.seed(c.settings);
        sb.shim("radio_timer");
        service(sb, {"radio_timer", "start"});
        EXPECT_EQ(sb.logged("exec: radio_timer"), c.started) << c.name;
        // The recorder may write its call after the service command has returned, so a start is
        // waited for. Without one there is nothing to wait for, and the log check above backs the
        // immediate look.
        if (c.started)
            EXPECT_TRUE(Sandbox::wait_until([&] { return sb.calls("radio_timer").size() == 1; })) << c.name;
        else
            EXPECT_TRUE(sb.calls("radio_timer").empty()) << c.name;
    }
}

TEST(RadioTimer, StopEndsTheDaemon) {
    Sandbox sb;
    // No schedule is seeded, so the stop has to work from the running process alone.
    const pid_t timer = sb.fake_daemon("radio_timer");
    service(sb, {"radio_timer", "stop"});
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(timer); }));
    // Exactly one SIGTERM (15) is expected; a second signal or a SIGKILL would fail.
    EXPECT_EQ(sb.signals("radio_timer"), std::vector<int>{15});
}

}  // namespace
