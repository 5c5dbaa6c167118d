// Row set_routes and duallink: static routes, policy rules and the two-uplink
// tables, read back from the sandbox's routing tables and `ip rule`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/lan/lan_test_support.h"

namespace {

using harness::Sandbox;
using lan_test::jq;

// eth0 with 192.168.1.10/24, the network the gateways below are on.
void prepare(const Sandbox &sb) {
    lan_test::add_port(sb, "eth0");
    ASSERT_EQ(sb.sh("ip addr add 192.168.1.10/24 dev eth0 && ip link set eth0 up").status, 0);
}

std::string routes(const Sandbox &sb, const std::string &table) {
    return jq(sb, "ip -j route show table " + table,
              "[.[] | .dst + (if .gateway then \" via \" + .gateway else \"\" end) + (if .metric then \" metric \" + "
              "(.metric|tostring) else \"\" end)] | join(\", \")");
}

// Leaves out the kernel's own rules at priorities 0, 32766 and 32767 (local, main and default), so
// an empty text means that no rule was added. ip gives no prefix length for a single host, hence
// the test for srclen.
std::string rules(const Sandbox &sb) {
    return jq(sb, "ip -j rule show",
              "[.[] | select(.priority != 0 and .priority != 32766 and .priority != 32767) | "
              "(if .not then \"not \" else \"\" end) + (.src // \"all\") + (if .srclen then \"/\" + "
              "(.srclen|tostring) else \"\" end) + \" -> \" + (.table // \"-\")] | join(\", \")");
}

struct RouteCase {
    const char *name;
    const char *static_route;
    const char *table;     // the table to read
    const char *expected;  // its routes, as routes() prints them
    const char *logged = nullptr;
};

const RouteCase ROUTE_CASES[] = {
    {"plain_route_via_gateway", "10.0.0.0:255.0.0.0:192.168.1.2:0:any", "main",
     "default via 192.168.1.1, 10.0.0.0/8 via 192.168.1.2, 192.168.1.0/24"},
    {"metric_and_device", "172.16.0.0:255.255.0.0:192.168.1.3:30:eth0:office", "main",
     "default via 192.168.1.1, 172.16.0.0/16 via 192.168.1.3 metric 30, 192.168.1.0/24"},
    {"default_into_table_5_leaves_main_alone", "0.0.0.0:0.0.0.0:192.168.1.7:0:any:x:4:::5", "5",
     "default via 192.168.1.7"},
    {"default_without_table_replaces_the_main_one", "0.0.0.0:0.0.0.0:192.168.1.8:0:any", "main",
     "default via 192.168.1.8, 192.168.1.0/24"},
    {"flag_word_may_carry_a_hex_prefix", "10.8.0.0:255.255.0.0:192.168.1.2:0:any:x:0x4:::8", "8",
     "10.8.0.0/16 via 192.168.1.2"},
    {"flagged_fields_are_used_only_with_their_bit", "10.9.0.0:255.255.0.0:192.168.1.2:0:any:x:4:1.2.3.4::9",
     "9", "10.9.0.0/16 via 192.168.1.2"},
    {"entry_missing_a_mandatory_field_is_skipped", "10.1.0.0:255.255.0.0:192.168.1.2:0", "main",
     "default via 192.168.1.1, 192.168.1.0/24"},
    {"hostile_fields_skip_the_entry", "10.2.0.0:255.255.0.0:192.168.1.2:0:eth0;reboot 10.3.0.0:255.0.0.0:-x:0:any",
     "main", "default via 192.168.1.1, 192.168.1.0/24", "static route \"10.2.0.0"},
    {"entry_longer_than_a_command_is_skipped",
     "10.4.0.0:255.255.0.0:192.168.1.2:0:any:x:4:::"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000009",
     "main", "default via 192.168.1.1, 192.168.1.0/24", "too long"},
};

class StaticRoutes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(StaticRoutes, InstalledInTheKernel) {
    const RouteCase &c = GetParam();
    Sandbox sb;
    prepare(sb);
    sb.seed({{"wan_proto", "dhcp"}, {"wan_gateway", "192.168.1.1"}, {"lan_gateway", "0.0.0.0"},
             {"static_route", c.static_route}});
    harness::RunResult r = sb.run({"service", "set_routes", "start"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(routes(sb, c.table), c.expected);
    if (c.logged) {
        EXPECT_TRUE(sb.logged(c.logged)) << c.logged;
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, StaticRoutes, ::testing::ValuesIn(ROUTE_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// The gateway is seeded all the same, so only wan_proto can be what keeps the default route out.
TEST(Routes, DisabledWanTouchesNoDefaultRoute) {
    Sandbox sb;
    prepare(sb);
    sb.seed({{"wan_proto", "disabled"}, {"wan_gateway", "192.168.1.1"}, {"lan_gateway", "0.0.0.0"}});
    ASSERT_EQ(sb.run({"service", "set_routes", "start"}).status, 0);
    EXPECT_EQ(routes(sb, "main"), "192.168.1.0/24");
}

TEST(Routes, PolicyRulesReplaceTheOldListAndNeverExistTwice) {
    Sandbox sb;
    prepare(sb);
    // The state an earlier run leaves behind: a rule in the kernel and its entry in pbr_old, from
    // which the service knows what to delete.
    ASSERT_EQ(sb.sh("ip rule add from 10.7.0.0/16 table 70").status, 0);
    sb.write("/tmp/pbr_old", "82>10.7.0.0/16>>>>>>70\n");  // as `nvram get pbr_rule` saves it
    sb.seed({{"wan_proto", "disabled"},
             {"pbr_rule", "82>192.168.5.0/24>>>>>>100 1 0>10.0.0.1 80>>>>>>>;reboot"}});
    ASSERT_EQ(sb.run({"service", "set_routes", "start"}).status, 0);
    // The second run finds the rule that the first one added and must still end with a single
    // copy.
    ASSERT_EQ(sb.run({"service", "set_routes", "start"}).status, 0);
    EXPECT_EQ(rules(sb), "192.168.5.0/24 -> 100");
    EXPECT_FALSE(sb.exists("/tmp/pbr_old"));
    EXPECT_TRUE(sb.logged("policy rule \"80>>>>>>>;reboot\" skipped"));
    // "not" alone is refused: its delete would have taken the local table's rule.
    EXPECT_TRUE(sb.logged("policy rule \"1\" skipped"));
    // Rules are listed by priority, so the first one must still be the kernel's lookup in the
    // local table.
    EXPECT_EQ(jq(sb, "ip -j rule show", ".[0].priority|tostring") + " " + jq(sb, "ip -j rule show", ".[0].table"),
              "0 local");
}

TEST(Duallink, MasterSendsMarkedLanTrafficThroughTable200) {
    Sandbox sb;
    // Only the packet marking is recorded by a shim; the tables and the rule below are real kernel
    // state.
    sb.shim("iptables");
    lan_test::add_ports(sb, {"wlan0", "wlan1"});
    ASSERT_EQ(sb.sh("ip addr add 10.0.0.5/24 dev wlan0 && ip link set wlan0 up && "
                    "ip addr add 10.1.0.5/24 dev wlan1 && ip link set wlan1 up")
                  .status,
              0);
    sb.seed({{"duallink", "master"}, {"wlan0_ipaddr", "10.0.0.5"}, {"wlan0_netmask", "255.255.255.0"},
             {"wlan0_duallink_parent", "10.0.0.1"}, {"wlan1_ipaddr", "10.1.0.5"},
             {"wlan1_netmask", "255.255.255.0"}, {"wlan1_duallink_parent", "10.1.0.1"}});
    ASSERT_EQ(sb.run({"service", "duallink", "start"}).status, 0);
    EXPECT_EQ(routes(sb, "100"), "default via 10.0.0.1, 10.0.0.0/24");
    EXPECT_EQ(routes(sb, "200"), "default via 10.1.0.1, 10.1.0.0/24");
    // The mark ties the two halves together: 0x1 here has to equal the value after --set-mark
    // below, or LAN traffic would not reach table 200.
    EXPECT_EQ(jq(sb, "ip -j rule show", "[.[] | select(.fwmark) | .fwmark + \" \" + .table] | join(\",\")"),
              "0x1 200");
    // The order counts: the chain is emptied before the mark rule is added, so repeated starts do
    // not pile up copies.
    EXPECT_EQ(lan_test::call_lines(sb, "iptables"),
              (std::vector<std::string>{"-t mangle -F PREROUTING",
                                        "-t mangle -A PREROUTING -i br0 -j MARK --set-mark 1"}));
}

}  // namespace
