// Access restrictions on the booted lab router: a group that blocks the
// laptop's traffic to the ISP leaves the NAS's alone, and lifting it gives the
// laptop its way back.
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
    LAB_NEEDS(LAB_BOOT_ROWS, "filter_main");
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

}  // namespace
