// The WAN moved to another port (`wan_ifname2`): the LAN start takes the old
// port into the bridge, and the next WAN start runs on the new one, however
// the settings of the last completed WAN (`wan_iface`) still name the old.
#include <string>
#include <vector>

#include "tests/lan/lan_test_support.h"
#include "tests/wan/wan_test_support.h"

namespace {

using namespace wan_test;
using Args = std::vector<std::string>;

struct PortChangeCase {
    const char *name;
    Settings settings;
    const char *wan_address;  // IPv4 of the new port afterwards, as ipv4_of gives it
};

const PortChangeCase PORT_CHANGE_CASES[] = {
    {"dhcp", {{"wan_proto", "dhcp"}}, ""},
    {"dual_pppoe_static",
     {{"wan_proto", "pppoe_dual"}, {"pptp_use_dhcp", "0"}, {"wan_ipaddr_static", "198.51.100.2"},
      {"wan_netmask_static", "255.255.255.0"}, {"pptp_wan_gateway_static", "198.51.100.1"}, {"pptp_iptv", "1"}},
     "198.51.100.2/24\n"},
};

void PrintTo(const PortChangeCase &c, std::ostream *os) { *os << c.name; }

class PortChange : public ::testing::TestWithParam<PortChangeCase> {};

TEST_P(PortChange, WanStartRunsOnTheNewPortAndLeavesTheOldOneToTheLan) {
    const PortChangeCase &c = GetParam();
    Sandbox sb;
    sb.board({{"brand", "1"}, {"base_mac", "02:00:00:00:10:00"}});
    for (const char *name : {"gratarp", "ead", "event", "udhcpc", "pppd", "redial", "vconfig"}) sb.shim(name);
    lan_test::add_ports(sb, {"ixp0", "ixp1", "eth0"});
    // The last WAN ran on ixp1 (the family's WAN port) and was committed so.
    Settings s = base_settings("dhcp", "ixp1");
    s["wan_iface"] = "ixp1";
    s["wan_ifname2"] = "eth0";
    s["lan_stp"] = "0";
    for (const auto &[k, v] : c.settings) s[k] = v;
    sb.seed(s);
    ASSERT_EQ(sb.run({"service", "lan", "start"}).status, 0);
    ASSERT_EQ(sb.setting("wan_ifname"), "eth0");
    ASSERT_EQ(lan_test::master_of(sb, "ixp1"), "br0");
    std::string lan_port_mac = lan_test::mac_of(sb, "ixp1");

    auto r = sb.run({"service", "wan_boot", "start"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lan_test::master_of(sb, "ixp1"), "br0");
    EXPECT_TRUE(lan_test::is_up(sb, "ixp1"));
    EXPECT_EQ(lan_test::mac_of(sb, "ixp1"), lan_port_mac) << "the WAN address went onto the LAN port";
    EXPECT_EQ(ipv4_of(sb, "ixp1"), "");
    EXPECT_TRUE(lan_test::is_up(sb, "eth0"));
    EXPECT_EQ(lan_test::mac_of(sb, "eth0"), "02:00:00:00:10:01");
    EXPECT_EQ(ipv4_of(sb, "eth0"), c.wan_address);
    if (std::string(c.settings.at("wan_proto")) == "dhcp") {
        ASSERT_TRUE(Sandbox::wait_until([&] { return !sb.calls("udhcpc").empty(); })) << joined_log(sb);
        EXPECT_EQ(sb.calls("udhcpc").front().at(1), "eth0");
    } else {
        EXPECT_EQ(sb.setting("tvnicfrom"), "eth0");
    }
}

INSTANTIATE_TEST_SUITE_P(Wan, PortChange, ::testing::ValuesIn(PORT_CHANGE_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
