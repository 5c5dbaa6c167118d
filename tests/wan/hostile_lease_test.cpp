// Leases that would take a part of the router's own side are refused with a
// log line, and the router keeps answering its LAN on the LAN. A gateway
// outside the leased subnet is reached through an on-link host route.
#include <string>
#include <vector>

#include "tests/wan/wan_test_support.h"

namespace {

using namespace wan_test;
using Env = std::map<std::string, std::string>;

Env lease_env(Env over = {}) {
    Env env = {{"interface", "wan0"}, {"ip", "10.9.0.7"}, {"subnet", "255.255.255.0"}, {"router", "10.9.0.1"},
               {"dns", "10.9.0.53"}};
    for (const auto &[k, v] : over) env[k] = v;
    return env;
}

// The LAN br0 192.168.1.1/24 and a second local subnet br1 10.20.0.1/24 (each
// the end of a veth pair, so that its link is up).
void make_local_side(const Sandbox &sb) {
    auto r = sb.sh(
        "for n in 0 1; do ip link add br$n type veth peer name lan$n && ip link set lan$n up && "
        "ip link set br$n up; done"
        " && ip addr add 192.168.1.1/24 dev br0 && ip addr add 10.20.0.1/24 dev br1");
    ASSERT_EQ(r.status, 0) << r.err;
}

// The interface the router's replies to these hosts leave by.
void expect_local_side_reached(const Sandbox &sb) {
    EXPECT_NE(out(sb, "ip -4 route get 192.168.1.10").find(" dev br0 "), std::string::npos)
        << out(sb, "ip -4 route get 192.168.1.10") << out(sb, "ip -4 route");
    EXPECT_NE(out(sb, "ip -4 route get 192.168.1.200").find(" dev br0 "), std::string::npos)
        << out(sb, "ip -4 route get 192.168.1.200") << out(sb, "ip -4 route");
    EXPECT_NE(out(sb, "ip -4 route get 10.20.0.9").find(" dev br1 "), std::string::npos)
        << out(sb, "ip -4 route get 10.20.0.9") << out(sb, "ip -4 route");
}

struct Refused {
    std::string row;  // the main client's events, or the IPTV client's
    std::string event;
    Env over;         // on top of a good lease
    std::string log;  // after "lease of IP refused: "
};

TEST(HostileLease, LeaseTakingTheLocalSideIsRefused) {
    const std::string lan = "the local subnet 192.168.1.0/24 of br0";
    const std::string in_lan = "address 192.168.1.77/24 overlaps " + lan;
    const Refused cases[] = {
        {"dhcpc", "bound", {{"ip", "192.168.1.77"}}, in_lan},
        {"dhcpc", "bound", {{"ip", "192.168.1.1"}}, "address 192.168.1.1/24 overlaps " + lan},
        {"dhcpc", "bound", {{"ip", "192.168.7.7"}, {"subnet", "255.255.0.0"}, {"router", "192.168.7.1"}},
         "address 192.168.7.7/16 overlaps the local subnet 192.168.1.0/24 of br0"},
        {"dhcpc", "bound", {{"ip", "10.20.0.9"}, {"router", "10.20.0.254"}},
         "address 10.20.0.9/24 overlaps the local subnet 10.20.0.0/24 of br1"},
        {"dhcpc", "bound", {{"subnet", "0.0.0.0"}}, "netmask 0.0.0.0"},
        {"dhcpc", "bound", {{"router", "192.168.1.20"}}, "gateway 192.168.1.20 is inside " + lan},
        {"dhcpc", "renew", {{"ip", "127.0.0.9"}, {"subnet", "255.255.255.255"}},
         "address 127.0.0.9/32 overlaps the local subnet 127.0.0.0/8 of lo"},
        {"dhcpc", "update", {{"ip", "192.168.1.77"}}, in_lan},
        {"dhcpc_tv", "bound", {{"ip", "192.168.1.77"}}, in_lan},
    };
    for (const Refused &c : cases) {
        Env env = lease_env(c.over);
        SCOPED_TRACE(c.row + " " + c.event + " " + env["ip"] + "/" + env["subnet"] + " via " + env["router"]);
        Sandbox sb;
        make_wan_port(sb);
        make_local_side(sb);
        sb.seed(base_settings("dhcp"));
        EXPECT_EQ(sb.run({"service", c.row, "main", c.event}, env).status, 0);
        EXPECT_TRUE(sb.logged("lease of " + env["ip"] + " refused: " + c.log)) << joined_log(sb);
        for (const char *key : {"wan_ipaddr", "wan_netmask", "wan_gateway", "wan_get_dns", "wanup", "tvnicaddr"})
            EXPECT_EQ(sb.setting(key), "") << key;
        EXPECT_EQ(ipv4_of(sb, "wan0"), "");
        EXPECT_EQ(default_routes(sb), "");
        expect_local_side_reached(sb);
    }
}

TEST(HostileLease, ClasslessRoutesTakingTheLocalSideAreRefused) {
    // The LAN's two halves, a route through a LAN host, and one good route.
    const std::string routes = "192.168.1.0/25 10.9.0.1 192.168.1.128/25 10.9.0.1 172.31.0.0/16 192.168.1.20 "
                               "10.20.0.0/16 10.9.0.1 172.30.0.0/16 10.9.0.9";
    for (const char *option : {"staticroutes", "msstaticroutes"}) {
        SCOPED_TRACE(option);
        Sandbox sb;
        make_wan_port(sb);
        make_local_side(sb);
        sb.seed(base_settings("dhcp"));
        EXPECT_EQ(sb.run({"service", "dhcpc", "main", "bound"}, lease_env({{option, routes}})).status, 0);
        for (const char *refused :
             {"classless route 192.168.1.0/25 via 10.9.0.1 refused: network 192.168.1.0/25 overlaps the local subnet "
              "192.168.1.0/24 of br0",
              "classless route 192.168.1.128/25 via 10.9.0.1 refused: network 192.168.1.128/25 overlaps the local "
              "subnet 192.168.1.0/24 of br0",
              "classless route 172.31.0.0/16 via 192.168.1.20 refused: gateway 192.168.1.20 is inside the local "
              "subnet 192.168.1.0/24 of br0",
              "classless route 10.20.0.0/16 via 10.9.0.1 refused: network 10.20.0.0/16 overlaps the local subnet "
              "10.20.0.0/24 of br1"})
            EXPECT_TRUE(sb.logged(refused)) << refused << "\n" << joined_log(sb);
        EXPECT_EQ(out(sb, "ip -4 route show dev wan0"),
                  "default via 10.9.0.1 \n10.9.0.0/24 proto kernel scope link src 10.9.0.7 \n"
                  "172.30.0.0/16 via 10.9.0.9 \n");
        EXPECT_EQ(sb.setting("wanup"), "1");
        expect_local_side_reached(sb);
    }
}

// A /32 lease: the gateway is outside the leased subnet and reached on the link.
TEST(HostileLease, GatewayOutsideTheSubnetGetsAnOnLinkRoute) {
    Sandbox sb;
    make_wan_port(sb);
    make_local_side(sb);
    sb.seed(base_settings("dhcp"));
    EXPECT_EQ(sb.run({"service", "dhcpc", "main", "bound"},
                     lease_env({{"ip", "100.64.5.9"}, {"subnet", "255.255.255.255"}, {"router", "100.64.0.1"}}))
                  .status,
              0);
    EXPECT_EQ(ipv4_of(sb, "wan0"), "100.64.5.9/32\n");
    EXPECT_EQ(out(sb, "ip -4 route show dev wan0"), "default via 100.64.0.1 \n100.64.0.1 scope link \n");
    EXPECT_EQ(sb.setting("wanup"), "1");
    expect_local_side_reached(sb);
}

}  // namespace
