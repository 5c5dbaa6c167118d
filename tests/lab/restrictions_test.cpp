// Access restrictions on the booted lab router: a group that blocks the
// laptop's traffic to the ISP leaves the NAS's alone, and lifting it gives the
// laptop its way back; a group scheduled for later is switched on by the
// router's cron when its time comes.
#include <chrono>
#include <sstream>

#include "tests/lab/lab_fixture.h"

namespace {

using namespace lab_test;

class LabRestrictions : public LabScenario {
protected:
    // Applies the settings and rebuilds the firewall, as the web interface does.
    static void apply(const std::map<std::string, std::string> &settings) {
        sb().seed(settings);
        RunResult r = sb().run({"service", "firewall", "start"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static bool reaches_isp(const lab::Client &c) {
        return http_get(lab(), c.ns, std::string("http://") + lab::WEB_HOST_IP + "/", 2).out == lab::WEB_HOST_PAGE;
    }
};

TEST_F(LabRestrictions, GroupBlocksOneClientAndLeavesTheOtherAlone) {
    ASSERT_LAB_UP();
    ASSERT_TRUE(reaches_isp(lab::LAPTOP)) << "before any restriction";

    // Rule 1: block completely, always, the laptop by its MAC address.
    apply({{"filter_rule1", "$STAT:1$$"}, {"filter_tod1", "0:0 23:59 0-6"},
           {"filter_mac_grp1", lab::LAPTOP.mac}});
    EXPECT_FALSE(reaches_isp(lab::LAPTOP)) << "the blocked laptop reached the ISP\n"
                                           << sb().run({"iptables-save", "-t", "filter"}).out;
    EXPECT_TRUE(reaches_isp(lab::NAS)) << "the NAS is in no group";
    EXPECT_EQ(resolve(lab(), lab::LAPTOP.ns, lab::ROUTER_NAME, lab::ROUTER_LAN_IP), lab::ROUTER_LAN_IP)
        << "the block is on the way to the ISP, not on the router";

    apply({{"filter_rule1", ""}, {"filter_tod1", ""}, {"filter_mac_grp1", ""}});
    EXPECT_TRUE(reaches_isp(lab::LAPTOP)) << "the lifted block still holds";
}

// The block is scheduled two minutes from the router's clock (never
// changed): the build leaves it off, and cron's "/sbin/filter add 1" puts it
// on at its minute. The wait is bounded by those two minutes, cron's minute
// and some slack.
TEST_F(LabRestrictions, ScheduledGroupBlocksTheLaptopWhenItsTimeComes) {
    ASSERT_LAB_UP();
    ASSERT_TRUE(reaches_isp(lab::LAPTOP)) << "before any restriction";

    RunResult clock = sb().run({"date", "+%H %M"});
    ASSERT_EQ(clock.status, 0) << clock.err;
    int hour = 0, minute = 0;
    std::istringstream(clock.out) >> hour >> minute;
    const int start = (hour * 60 + minute + 2) % (24 * 60), end = (start + 60) % (24 * 60);
    const std::string schedule = std::to_string(start / 60) + ":" + std::to_string(start % 60) + " " +
                                 std::to_string(end / 60) + ":" + std::to_string(end % 60) + " 0-6";
    apply({{"filter_rule1", "$STAT:1$$"}, {"filter_tod1", schedule}, {"filter_mac_grp1", lab::LAPTOP.mac}});
    EXPECT_TRUE(reaches_isp(lab::LAPTOP)) << "blocked before its time (" << schedule << ")";

    // Bounded by the clock (each look takes a request of its own).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(200);
    bool blocked = false;
    while (!(blocked = !reaches_isp(lab::LAPTOP)) && std::chrono::steady_clock::now() < deadline)
        harness::poll_sleep_ms(1000);
    EXPECT_TRUE(blocked) << "schedule " << schedule << ", router clock now " << sb().run({"date"}).out
                         << "cron job file:\n" << sb().read("/tmp/cron.d/access_restrictions").value_or("(none)")
                         << "\ncron: " << sb().run({"pidof", "cron"}).out << "lan2wan:\n"
                         << sb().run({"iptables", "-S", "lan2wan"}).out << "log:\n"
                         << sb().read("/var/log/messages").value_or("(no /var/log/messages)");
    EXPECT_NE(sb().read("/var/log/messages").value_or("").find("CMD (/sbin/filter add 1)"), std::string::npos)
        << "cron did not run the job: something else switched the group on";
    EXPECT_TRUE(reaches_isp(lab::NAS)) << "the NAS is in no group";

    apply({{"filter_rule1", ""}, {"filter_tod1", ""}, {"filter_mac_grp1", ""}});
    EXPECT_TRUE(reaches_isp(lab::LAPTOP)) << "the lifted block still holds";
}

}  // namespace
