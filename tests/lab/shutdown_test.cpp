// init_stop on the booted lab router, and a boot after it: nothing of the
// router is left running, the rules are flushed and the LAN bridge is gone;
// booting again gives the state the first boot gave.
#include <set>

#include "tests/lab/lab_fixture.h"

namespace {

using namespace lab_test;

// Daemons init_stop leaves by design: the system logger is started by
// init_start but not among the services the shutdown sequence stops (it
// logs until the init halts the system).
const std::set<std::string> LEFT_BY_DESIGN = {"syslogd"};

std::set<std::string> names(const std::vector<lab::Daemon> &daemons) {
    std::set<std::string> out;
    for (const lab::Daemon &d : daemons) out.insert(d.name);
    return out;
}

class LabShutdown : public LabScenario {};

TEST_F(LabShutdown, InitStopLeavesNothingRunningAndABootAgainGivesTheSameState) {
    ASSERT_LAB_UP();
    const std::set<std::string> booted = names(lab::router_daemons(sb()));
    const lab::RuleCounts rules = lab::rules_loaded(sb());
    const std::string members = lab::bridge_members(sb(), lab::LAN_BRIDGE);
    ASSERT_NE(members.find(lab::LAN_PORT), std::string::npos) << members;
    ASSERT_TRUE(booted.count("dnsmasq") && booted.count("udhcpc") && booted.count("dropbear"))
        << "the first boot's daemons:\n" << lab::daemon_list(lab::router_daemons(sb()));

    RunResult stop = sb().run({"service", "init_stop", "start"});
    ASSERT_EQ(stop.status, 0) << stop.err;
    std::vector<lab::Daemon> left;
    auto only_by_design = [&] {
        left.clear();
        for (const lab::Daemon &d : lab::router_daemons(sb()))
            if (!LEFT_BY_DESIGN.count(d.name)) left.push_back(d);
        return left.empty();
    };
    EXPECT_TRUE(Sandbox::wait_until(only_by_design)) << "still running after init_stop:\n" << lab::daemon_list(left);
    EXPECT_EQ(lab::rules_loaded(sb()).total, 0) << sb().run({"iptables-save"}).out;
    EXPECT_NE(sb().run({"ip", "link", "show", lab::LAN_BRIDGE}).status, 0) << "the LAN bridge is still there";

    RunResult boot = sb().run({"service", "init_start", "start"});
    ASSERT_EQ(boot.status, 0) << boot.err;
    ASSERT_TRUE(Sandbox::wait_until([] { return lab().setting("wanup") == "1"; }, lab::WAN_UP_TIMEOUT))
        << "the WAN did not come up again:\n" << joined_log(sb());
    EXPECT_EQ(names(lab::router_daemons(sb())), booted) << lab::daemon_list(lab::router_daemons(sb()));
    EXPECT_EQ(lab::rules_loaded(sb()).per_table, rules.per_table);
    EXPECT_EQ(lab::bridge_members(sb(), lab::LAN_BRIDGE), members);
    EXPECT_TRUE(lab::in_pool(lab().setting("wan_ipaddr"), lab::BOOT_POOL)) << lab().setting("wan_ipaddr");
    RunResult seen = http_get(lab(), lab::LAPTOP.ns, std::string("http://") + lab::WEB_HOST_NAME + "/cgi-bin/whoami");
    EXPECT_EQ(seen.out, lab().setting("wan_ipaddr") + "\n") << seen.err;
}

}  // namespace
