// start_wan for the types that finish at once (static, disabled), with the
// hardware-address and MTU rules, and wan_done's routes and state keys.
#include <string>
#include <vector>

#include "tests/wan/wan_test_support.h"

namespace {

using namespace wan_test;
using Args = std::vector<std::string>;

// over is applied last, so one key can change the type or address while the rest stays a complete
// static setup.
Settings static_wan(Settings over = {}) {
    Settings s = base_settings("static");
    s["wan_ipaddr"] = "198.51.100.2";
    s["wan_netmask"] = "255.255.255.0";
    s["wan_gateway"] = "198.51.100.1";
    for (const auto &[k, v] : over) s[k] = v;
    return s;
}

class WanBringup : public ::testing::Test {
protected:
    void SetUp() override {
        make_wan_port(sb);
        seed_board(sb);
        for (const char *name : {"gratarp", "ledtool", "pppd"}) sb.shim(name);
    }
    // Hands back the result unchecked, since the test-mode case reads the error output and does
    // not require status 0.
    harness::RunResult start(const Settings &s) {
        sb.seed(s);
        return sb.run({"service", "wan_boot", "start"});
    }
    // sysfs values end in a newline, hence the "\n" in the expected texts; an attribute that
    // cannot be read gives an empty string.
    std::string link_value(const char *attr) {
        return sb.read(std::string("/sys/class/net/wan0/") + attr).value_or("");
    }
    Sandbox sb;
};

TEST_F(WanBringup, StaticAddressCompletesAtOnce) {
    auto r = start(static_wan());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ipv4_of(sb, "wan0"), "198.51.100.2/24\n");
    EXPECT_EQ(default_routes(sb).find("default via 198.51.100.1 dev wan0"), 0u) << default_routes(sb);
    EXPECT_EQ(sb.calls("gratarp"), std::vector<Args>{{"wan0"}});
    EXPECT_EQ(sb.setting("wanup"), "1");
    EXPECT_EQ(sb.setting("wan_iface"), "wan0");
    // The default WAN address: the board's base address plus one.
    EXPECT_EQ(link_value("address"), "02:00:00:00:10:01\n");
    EXPECT_EQ(sb.setting("wan_hwaddr"), "02:00:00:00:10:01");
    EXPECT_TRUE(sb.logged("wan: WAN is up. IP: 198.51.100.2")) << joined_log(sb);
    EXPECT_TRUE(sb.calls("ledtool").empty()) << "no subnet clash with the LAN";
}

// Each case boots in its own sandbox, so that an MTU or address set by one start cannot pass for
// the result of the next.
TEST_F(WanBringup, MacCloneAndMtuRules) {
    struct Case {
        Settings over;
        const char *wan_mtu;    // setting afterwards
        const char *link_mtu;   // on the interface
        const char *mac;
    };
    // With mtu_enable 1 the 1400 is kept and 500 is raised to 576; with 0 the 1400 is replaced by
    // 1500, in the setting as well as on the link. The kernel prints a cloned address in lower
    // case. An all-zero def_hwaddr is not cloned, so the default address stays.
    const Case cases[] = {
        {{{"mtu_enable", "1"}, {"wan_mtu", "1400"}}, "1400", "1400\n", "02:00:00:00:10:01\n"},
        {{{"mtu_enable", "1"}, {"wan_mtu", "500"}}, "576", "576\n", "02:00:00:00:10:01\n"},
        {{{"mtu_enable", "0"}, {"wan_mtu", "1400"}}, "1500", "1500\n", "02:00:00:00:10:01\n"},
        {{{"mac_clone_enable", "1"}, {"def_hwaddr", "02:AA:BB:CC:DD:EE"}}, "1500", "1500\n", "02:aa:bb:cc:dd:ee\n"},
        {{{"mac_clone_enable", "1"}, {"def_hwaddr", "00:00:00:00:00:00"}}, "1500", "1500\n", "02:00:00:00:10:01\n"},
    };
    for (const Case &c : cases) {
        Sandbox fresh;
        make_wan_port(fresh);
        seed_board(fresh);
        fresh.shim("gratarp");
        fresh.seed(static_wan(c.over));
        ASSERT_EQ(fresh.run({"service", "wan_boot", "start"}).status, 0);
        EXPECT_EQ(fresh.setting("wan_mtu"), c.wan_mtu) << c.over.begin()->second;
        EXPECT_EQ(fresh.read("/sys/class/net/wan0/mtu").value_or(""), c.link_mtu) << c.over.begin()->second;
        EXPECT_EQ(fresh.read("/sys/class/net/wan0/address").value_or(""), c.mac) << c.over.begin()->second;
    }
}

// The static address and gateway are still seeded, so the missing default route is due to the type
// alone. wanup becomes 1 all the same.
TEST_F(WanBringup, DisabledWanRestartsServicesWithoutRouteOrLed) {
    auto r = start(static_wan({{"wan_proto", "disabled"}}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(default_routes(sb), "");
    EXPECT_FALSE(sb.logged("WAN is up")) << joined_log(sb);
    EXPECT_EQ(sb.setting("wanup"), "1");
    EXPECT_EQ(link_value("operstate").find("up"), std::string::npos) << "the carrier stays down";
}

// wanup stays empty, not 0, because the step that sets it is skipped along with the route.
TEST_F(WanBringup, TestModeSkipsTheCompletion) {
    auto r = start(static_wan({{"wan_testmode", "1"}}));
    EXPECT_NE(r.err.find("[SERVICE WAN] testmode\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[WAN IF] testmode: skipping wan_done\n"), std::string::npos) << r.err;
    EXPECT_EQ(sb.setting("wanup"), "");
    EXPECT_EQ(default_routes(sb), "");
}

TEST_F(WanBringup, WanInTheLanSubnetLightsTheWarning) {
    auto r = start(static_wan({{"wan_ipaddr", "192.168.1.5"}, {"wan_gateway", "192.168.1.254"}}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sb.calls("ledtool"), std::vector<Args>{{"5"}});
}

// The start comes first so that there is a link to take down. The pid file names a process that
// exists, so the stop has to check which program it is, not just that it runs, and still finish
// with status 0.
TEST_F(WanBringup, StopWanWithoutClientTearsDown) {
    ASSERT_EQ(start(static_wan()).status, 0);
    sb.write("/var/run/udhcpc.pid", "1\n");  // a stale pid file naming init
    auto r = sb.run({"service", "wan", "stop"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sb.setting("wanup"), "0");
    EXPECT_FALSE(sb.exists("/tmp/.wanuptime"));
    EXPECT_TRUE(sb.logged("pid file names no running udhcp client")) << joined_log(sb);
    EXPECT_EQ(out(sb, "ip -o link show wan0").find("state UP"), std::string::npos);
}

}  // namespace
