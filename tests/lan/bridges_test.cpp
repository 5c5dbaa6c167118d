// Rows bridging and bridgesif and the helpers getbridge and setportprio:
// extra bridges and their ports, values read back from sysfs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/lan/lan_test_support.h"

namespace {

using harness::Sandbox;
using lan_test::sysfs;

// Entries are split at blanks and fields at ">": name, spanning tree, priority, MTU, forward
// delay, maximum age. For br1 the delay 10 and age 12 are seconds and read back as 1000 and 1200.
// br4 is well formed but stands after the malformed br3, so its absence shows that the list ends
// there and does not merely skip one entry.
TEST(Bridging, CreatesBridgesWithTheirValuesUntilAMalformedEntry) {
    Sandbox sb;
    // br1 has no br1_hwaddr here and so falls back to lan_hwaddr, while br2 has an address of its
    // own that must win over it.
    sb.seed({{"bridges", "br1>STP>4096>1400>10>12 br2>Off br3 br4>STP"},
             {"lan_hwaddr", "02:00:00:00:00:01"}, {"br2_hwaddr", "02:00:00:00:00:02"}});
    ASSERT_EQ(sb.run({"service", "bridging", "start"}).status, 0);

    EXPECT_EQ(sysfs(sb, "br1", "bridge/stp_state"), "1");
    EXPECT_EQ(sysfs(sb, "br1", "bridge/priority"), "4096");
    EXPECT_EQ(sysfs(sb, "br1", "bridge/forward_delay"), "1000");  // hundredths of a second
    EXPECT_EQ(sysfs(sb, "br1", "bridge/max_age"), "1200");
    // The seed holds no br1_mtu, so the service itself stores this setting from the fourth field.
    EXPECT_EQ(sb.setting("br1_mtu"), "1400");
    EXPECT_EQ(lan_test::mac_of(sb, "br1"), "02:00:00:00:00:01");  // the LAN address
    EXPECT_TRUE(lan_test::is_up(sb, "br1"));

    EXPECT_EQ(sysfs(sb, "br2", "bridge/stp_state"), "0");
    EXPECT_EQ(sysfs(sb, "br2", "bridge/forward_delay"), "1500");  // defaults 15 and 20
    EXPECT_EQ(sysfs(sb, "br2", "bridge/max_age"), "2000");
    EXPECT_EQ(lan_test::mac_of(sb, "br2"), "02:00:00:00:00:02");

    EXPECT_FALSE(lan_test::link_exists(sb, "br3"));  // no spanning-tree field: the list ends
    EXPECT_FALSE(lan_test::link_exists(sb, "br4"));

    ASSERT_EQ(sb.run({"service", "bridging", "stop"}).status, 0);
    EXPECT_FALSE(lan_test::link_exists(sb, "br1"));
    EXPECT_FALSE(lan_test::link_exists(sb, "br2"));
}

// Unlike a missing spanning-tree field, a bad name costs only its own entry. The second name has
// 27 characters, where Linux allows an interface name 15. br5 is still created although its
// priority "prio" and MTU "abc" are no numbers, and br6 behind it shows that the list was read to
// the end.
TEST(Bridging, HostileNamesAndValuesAreSkippedTheRestStillWorks) {
    Sandbox sb;
    sb.seed({{"bridges", "../x>STP br-with-a-far-too-long-name>STP br5>STP>prio>abc br6>Off"}});
    ASSERT_EQ(sb.run({"service", "bridging", "start"}).status, 0);
    EXPECT_TRUE(sb.logged("bridge name \"../x\" skipped"));
    EXPECT_TRUE(lan_test::link_exists(sb, "br5"));
    EXPECT_EQ(sysfs(sb, "br5", "bridge/priority"), "32768");  // kernel default kept
    EXPECT_FALSE(sb.has_setting("br5_mtu"));
    EXPECT_TRUE(lan_test::link_exists(sb, "br6"));
}

class BridgePorts : public ::testing::Test {
protected:
    void SetUp() override {
        lan_test::add_ports(sb, {"eth1", "eth2", "tap0"});
        // The bridges are made with ip and not by the bridging service, so these tests depend on
        // the port services alone. A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_EQ(sb.sh("ip link add br1 type bridge && ip link add EOP1 type bridge").status, 0);
    }
    Sandbox sb;
};

// An entry is bridge>port>priority, two on/off fields, then path cost. The first one gives eth1
// priority 20 and cost 250, and one of its two 1s shows up as hairpin mode. The EOP1 entry carries
// a valid priority, yet start must not attach tap0.
TEST_F(BridgePorts, BridgesifAddsPortsWithTheirValues) {
    sb.seed({{"bridgesif", "br1>eth1>20>1>1>250 br1>eth2 EOP1>tap0>10"}});
    ASSERT_EQ(sb.run({"service", "bridgesif", "start"}).status, 0);
    EXPECT_EQ(lan_test::master_of(sb, "eth1"), "br1");
    EXPECT_EQ(sysfs(sb, "eth1", "brport/priority"), "20");
    EXPECT_EQ(sysfs(sb, "eth1", "brport/hairpin_mode"), "1");
    EXPECT_EQ(sysfs(sb, "eth1", "brport/path_cost"), "250");
    EXPECT_EQ(lan_test::master_of(sb, "eth2"), "br1");
    EXPECT_EQ(sysfs(sb, "eth2", "brport/priority"), "32");  // no fields: kernel defaults
    EXPECT_EQ(lan_test::master_of(sb, "tap0"), "");         // tunnel bridges are left alone

    // Start left tap0 out, so it is attached by hand to give stop something to remove.
    ASSERT_EQ(sb.sh("ip link set tap0 master EOP1").status, 0);
    ASSERT_EQ(sb.run({"service", "bridgesif", "stop"}).status, 0);
    EXPECT_EQ(lan_test::members_of(sb, "br1"), "");
    EXPECT_EQ(lan_test::master_of(sb, "tap0"), "");  // but stop takes its port out
}

// The refused value neither fails the service nor ends the entry: the cost 300 stands behind the
// two 0 fields and must still arrive.
TEST_F(BridgePorts, PortSpanningTreeOffIsRefusedAndLoggedOtherValuesApply) {
    sb.seed({{"bridgesif", "br1>eth1>5>0>0>300"}});
    ASSERT_EQ(sb.run({"service", "bridgesif", "start"}).status, 0);
    EXPECT_EQ(sysfs(sb, "eth1", "brport/priority"), "5");
    EXPECT_EQ(sysfs(sb, "eth1", "brport/path_cost"), "300");
    EXPECT_TRUE(sb.logged("cannot leave a port out of the spanning tree"));
}

TEST_F(BridgePorts, SetportprioAppliesTheEntriesOfThatInterface) {
    sb.seed({{"bridgesif", "br1>eth1>7>0>1>123 br1>eth2>9"}});
    // The helper sets values on ports that are already in a bridge, so both are attached first.
    // eth2 has priority 9 in the settings but was not named in the call, and so keeps the kernel's
    // 32.
    ASSERT_EQ(sb.sh("ip link set eth1 master br1 && ip link set eth2 master br1").status, 0);
    harness::RunResult r = sb.run({"service", "setportprio", "main", "br1", "eth1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sysfs(sb, "eth1", "brport/priority"), "7");
    EXPECT_EQ(sysfs(sb, "eth1", "brport/path_cost"), "123");
    EXPECT_EQ(sysfs(sb, "eth2", "brport/priority"), "32");

    r = sb.run({"service", "setportprio", "main", "br1"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "syntax: setportprio [bridge] [ifname]\n");
}

TEST(Getbridge, PrintsTheAssignedBridgeOrTheLan) {
    Sandbox sb;
    // No bridge or port exists in this sandbox: the answer comes from the settings alone. eth9 has
    // no bridgesif entry and gets lan_ifname.
    sb.seed({{"bridgesif", "br1>eth1>7"}, {"lan_ifname", "br0"}});
    EXPECT_EQ(sb.run({"service", "getbridge", "main", "eth1"}).out, "br1\n");
    EXPECT_EQ(sb.run({"service", "getbridge", "main", "eth9"}).out, "br0\n");
    harness::RunResult r = sb.run({"service", "getbridge", "main"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "syntax: getbridge [ifname]\n");
}

}  // namespace
