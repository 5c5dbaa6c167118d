// Rows hotplug_net and stabridge: packet steering of new interfaces (the
// processor count is what the event's CPU affinity allows), station
// interfaces joining their radio's bridge, and the relay daemon's arguments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/lan/lan_test_support.h"

namespace {

using harness::Sandbox;
using lan_test::sysfs;
using Lines = std::vector<std::string>;

// Runs the service the way a hotplug event does, with the event in the environment. taskset limits
// the affinity: "0" makes the service count one processor and "0,1" two, for which the machine
// must have both.
harness::RunResult hotplug(const Sandbox &sb, const std::string &cpus, const std::string &action,
                           const std::string &ifname) {
    return sb.run({"taskset", "-c", cpus, "service", "hotplug_net", "start"},
                  {{"ACTION", action}, {"INTERFACE", ifname}});
}

// An attribute that cannot be read gives an empty text and so the mask 0.
unsigned long mask(const Sandbox &sb, const std::string &ifname, const std::string &attr) {
    return strtoul(sysfs(sb, ifname, attr).c_str(), nullptr, 16);
}

// The kernel lets only a holder of CAP_NET_ADMIN over the host write the
// queue files, so inside the sandbox the write is refused and logged: the
// value is read back when it landed, else taken from the refusal's log line.
bool wrote(const Sandbox &sb, const std::string &ifname, const std::string &attr, const std::string &text,
           bool hex) {
    std::string now = sysfs(sb, ifname, attr);
    // Masks are compared as numbers because the kernel pads them with zeros, so "00000003" equals
    // "3". The flow count is decimal and is compared as text.
    bool landed = hex ? strtoul(now.c_str(), nullptr, 16) == strtoul(text.c_str(), nullptr, 16) : now == text;
    return landed || sb.logged("cannot write " + text + " to /sys/class/net/" + ifname + "/" + attr);
}

// The opposite check to wrote(), for queue files that must stay alone. A refused write leaves the
// attribute's path in the log and an accepted one a value other than 0, so either counts as
// touched. The log search ignores the interface name, so a write aimed at some other path is
// noticed too.
bool touched(const Sandbox &sb, const std::string &attr) {
    return sb.logged(attr) || mask(sb, "eth1", attr) != 0;
}

class Steering : public ::testing::Test {
protected:
    void SetUp() override {
        // Three queues are one more than the two processors used below, so one queue is left
        // without a processor.
        lan_test::add_port(sb, "eth1", 3);
        ASSERT_EQ(sb.sh("ip link set eth1 up").status, 0);
    }
    Sandbox sb;
};

TEST_F(Steering, OneProcessorWritesNoQueueFiles) {
    ASSERT_EQ(hotplug(sb, "0", "add", "eth1").status, 0);
    for (const char *attr : {"queues/rx-0/rps_cpus", "queues/tx-0/xps_cpus", "queues/rx-0/rps_flow_cnt"})
        EXPECT_FALSE(touched(sb, attr)) << attr;
}

TEST_F(Steering, TwoProcessorsTieQueueKToProcessorK) {
    ASSERT_EQ(hotplug(sb, "0,1", "add", "eth1").status, 0);
    // Bit k of the mask stands for processor k: queue 0 gets 1, queue 1 gets 2, and queue 2 has no
    // processor of its own and gets 0.
    const char *expected[] = {"1", "2", "0"};
    for (int k = 0; k < 3; ++k) {
        std::string q = std::to_string(k);
        EXPECT_TRUE(wrote(sb, "eth1", "queues/rx-" + q + "/rps_cpus", expected[k], true)) << k;
        EXPECT_TRUE(wrote(sb, "eth1", "queues/tx-" + q + "/xps_cpus", expected[k], true)) << k;
        EXPECT_TRUE(wrote(sb, "eth1", "queues/rx-" + q + "/rps_flow_cnt", "256", false)) << k;
    }
    EXPECT_FALSE(sb.logged("queues/rx-3/")) << "eth1 has three queues";
}

// Both events are ignored with status 0. The affinity of two processors matters here: with one,
// nothing would be written anyway and the test would prove nothing.
TEST_F(Steering, RemoveEventsAndBadNamesWriteNothing) {
    ASSERT_EQ(hotplug(sb, "0,1", "remove", "eth1").status, 0);
    EXPECT_FALSE(touched(sb, "queues/rx-0/rps_cpus"));
    ASSERT_EQ(hotplug(sb, "0,1", "add", "../eth1").status, 0);
    EXPECT_FALSE(touched(sb, "queues/rx-0/rps_cpus"));
    EXPECT_TRUE(sb.logged("INTERFACE \"../eth1\" is no interface name"));
}

class Stations : public ::testing::Test {
protected:
    void SetUp() override {
        // The shim records the calls, which is how the tests see a station being brought up or
        // down.
        sb.shim("ifconfig");
        ASSERT_EQ(sb.sh("ip link add br1 type bridge").status, 0);
    }
    Sandbox sb;
};

// The settings speak of wlan0 only: the station wlan0.sta1 takes the bridge and port values of the
// radio before the dot. The eth3 entry names the same bridge with priority 5, which must not be
// picked up.
TEST_F(Stations, BridgedRadioStationJoinsWithTheRadiosPortValues) {
    lan_test::add_port(sb, "wlan0.sta1");
    sb.seed({{"wlan0_bridged", "1"}, {"bridgesif", "br1>wlan0>12>1>1>200 br1>eth3>5"}});
    ASSERT_EQ(hotplug(sb, "0", "add", "wlan0.sta1").status, 0);
    EXPECT_EQ(lan_test::call_lines(sb, "ifconfig"), Lines{"wlan0.sta1 up"});
    EXPECT_EQ(lan_test::master_of(sb, "wlan0.sta1"), "br1");
    EXPECT_EQ(sysfs(sb, "wlan0.sta1", "brport/path_cost"), "200");
    EXPECT_EQ(sysfs(sb, "wlan0.sta1", "brport/priority"), "12");
    EXPECT_EQ(sysfs(sb, "wlan0.sta1", "brport/hairpin_mode"), "1");

    // The veth port still exists after this event, so an empty master means that the service
    // detached it, not that the kernel dropped a vanished port.
    ASSERT_EQ(hotplug(sb, "0", "remove", "wlan0.sta1").status, 0);
    EXPECT_EQ(lan_test::call_lines(sb, "ifconfig"), (Lines{"wlan0.sta1 up", "wlan0.sta1 down"}));
    EXPECT_EQ(lan_test::master_of(sb, "wlan0.sta1"), "");
}

// The bridgesif entry for wlan0 is there on purpose: wlan0_bridged=0 must outweigh it.
TEST_F(Stations, UnbridgedRadioStationIsOnlyBroughtUp) {
    lan_test::add_port(sb, "wlan0.sta1");
    sb.seed({{"wlan0_bridged", "0"}, {"bridgesif", "br1>wlan0>12"}});
    ASSERT_EQ(hotplug(sb, "0", "add", "wlan0.sta1").status, 0);
    EXPECT_EQ(lan_test::call_lines(sb, "ifconfig"), Lines{"wlan0.sta1 up"});
    EXPECT_EQ(lan_test::master_of(sb, "wlan0.sta1"), "");
}

TEST_F(Stations, OtherNamesAreNoStations) {
    // eth0_bridged is set so that eth0.sta1 is turned down for its name and not for want of a
    // setting.
    sb.seed({{"wlan0_bridged", "1"}, {"eth0_bridged", "1"}, {"bridgesif", "br1>wlan0"}});
    for (const char *name : {"wlan0-1", "wlan0.1", "eth0.sta1"}) {
        lan_test::add_port(sb, name);
        ASSERT_EQ(hotplug(sb, "0", "add", name).status, 0);
        EXPECT_EQ(lan_test::master_of(sb, name), "") << name;
    }
    EXPECT_TRUE(sb.calls("ifconfig").empty());
}

// The expected list holds all calls, so a relay started twice fails the comparison as well.
struct RelayCase {
    const char *name;
    std::map<std::string, std::string> settings;
    Lines expected;  // the recorded relayd calls
};

// This has to stay above RELAY_CASES: that table calls wet() while the program initializes its
// globals, which happens in the order of definition within a file.
const std::map<std::string, std::string> WET = {
    {"wlan0_mode", "wet"}, {"lan_ipaddr", "192.168.1.1"}, {"lan_ifname", "br0"}};

// insert() leaves existing keys alone, so a value in extra wins over the one in WET.
std::map<std::string, std::string> wet(std::map<std::string, std::string> extra) {
    for (const auto &kv : WET) extra.insert(kv);
    return extra;
}

// Each row changes one thing against the first. Without wlan0_relayd_gw_auto there is no -G;
// setting it to 0 adds -G with the manual address. The debug setting appends -dd, and a bridgesif
// entry for wlan0 replaces br0 by br9.
const RelayCase RELAY_CASES[] = {
    {"automatic_gateway", wet({}), {"-I br0 -I wlan0 -L 192.168.1.1 -D -B"}},
    {"manual_gateway", wet({{"wlan0_relayd_gw_auto", "0"}, {"wlan0_relayd_gw_ipaddr", "192.168.1.254"}}),
     {"-I br0 -I wlan0 -G 192.168.1.254 -L 192.168.1.1 -D -B"}},
    {"debug_output_to_the_log", wet({{"wlan0_relayd_debug", "1"}}), {"-I br0 -I wlan0 -L 192.168.1.1 -D -B -dd"}},
    {"bridge_from_bridgesif", wet({{"bridgesif", "br9>wlan0"}}), {"-I br9 -I wlan0 -L 192.168.1.1 -D -B"}},
};

class Stabridge : public ::testing::TestWithParam<RelayCase> {};

TEST_P(Stabridge, StartsTheRelayWithItsArguments) {
    const RelayCase &c = GetParam();
    Sandbox sb;
    sb.board({{"radios", "1"}});
    sb.shim("relayd");
    sb.seed(c.settings);
    ASSERT_EQ(sb.run({"service", "stabridge", "start"}).status, 0);
    // The service can return before the relay's call is recorded, so the test polls for it.
    bool seen = Sandbox::wait_until([&] { return !sb.calls("relayd").empty(); });
    ASSERT_TRUE(seen) << "relayd was not started";
    EXPECT_EQ(lan_test::call_lines(sb, "relayd"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Lan, Stabridge, ::testing::ValuesIn(RELAY_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// Two refusals share one sandbox: first no radio is in mode wet, then the manual gateway is no
// address. gw_auto must be 0 in the second, or the gateway text would not be used at all. The
// empty call list at the end covers both starts.
TEST(StabridgeRefusals, NoClientBridgeOrAHostileGatewayStartsNothing) {
    Sandbox sb;
    sb.board({{"radios", "1"}});
    sb.shim("relayd");
    ASSERT_EQ(sb.run({"service", "stabridge", "start"}).status, 0);
    sb.seed(wet({{"wlan0_relayd_gw_auto", "0"}, {"wlan0_relayd_gw_ipaddr", "1.2.3.4; reboot"}}));
    ASSERT_EQ(sb.run({"service", "stabridge", "start"}).status, 0);
    EXPECT_TRUE(sb.logged("not started"));
    EXPECT_TRUE(sb.calls("relayd").empty());
}

}  // namespace
