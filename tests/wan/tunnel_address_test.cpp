// PPTP and L2TP over a physical interface with a static address: the WAN
// address is the tunnel's own end while the tunnel is up (what the firewall
// translates LAN traffic to and what "WAN is up" names), none while it is
// down, and a dropped tunnel gives the physical interface its gateway back.
// The kernel has no PPP: "ppp0" is a veth carrying the addresses pppd sets.
#include <string>
#include <vector>

#include "tests/wan/wan_test_support.h"

namespace {

using namespace wan_test;
using Env = std::map<std::string, std::string>;

struct TunnelCase {
    const char *proto;
    Settings settings;
};

const TunnelCase TUNNEL_CASES[] = {
    {"pptp", {{"pptp_use_dhcp", "0"}, {"pptp_server_name", "203.0.113.7"}, {"pptp_wan_gateway", "198.51.100.1"}}},
    {"l2tp", {{"l2tp_use_dhcp", "0"}, {"l2tp_server_name", "203.0.113.7"}, {"l2tp_wan_gateway", "198.51.100.1"}}},
};

void PrintTo(const TunnelCase &c, std::ostream *os) { *os << c.proto; }

std::string lan_source_nat(const Sandbox &sb) {
    std::string nat = out(sb, "iptables-save -t nat"), found;
    for (size_t at = nat.find("-A POSTROUTING -s 192.168.1.0/24"); at != std::string::npos;
         at = nat.find("-A POSTROUTING -s 192.168.1.0/24", at + 1))
        found += nat.substr(at, nat.find('\n', at) - at) + "\n";
    return found;
}

class TunnelAddress : public ::testing::TestWithParam<TunnelCase> {
protected:
    void SetUp() override {
        make_wan_port(sb);
        seed_board(sb);
        ASSERT_EQ(sb.sh("ip link add ppp0 type veth peer name ppp0p && ip link set ppp0p up").status, 0);
        for (const char *name : {"pppd", "xl2tpd", "redial", "listen"}) sb.shim(name);
        Settings s = base_settings(GetParam().proto);
        for (auto [k, v] : Settings{{"wan_ipaddr", "198.51.100.2"}, {"wan_netmask", "255.255.255.0"},
                                    {"ppp_username", "bob"}, {"ppp_passwd", "s3cr3t"}, {"wk_mode", "gateway"}})
            s[k] = v;
        for (const auto &[k, v] : GetParam().settings) s[k] = v;
        sb.seed(s);
        auto r = sb.run({"service", "wan_boot", "start"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(ipv4_of(sb, "wan0"), "198.51.100.2/24\n");
    }
    Sandbox sb;
};

TEST_P(TunnelAddress, TheTunnelsOwnAddressWhileUpAndTheUnderlayGatewayBackWhenDown) {
    EXPECT_EQ(lan_source_nat(sb), "") << "no WAN address before the tunnel is up";

    // pppd: ip-up INTERFACE TTY SPEED LOCAL REMOTE IPPARAM
    auto up = sb.run({"/tmp/ppp/ip-up", "ppp0", "", "0", "10.0.0.2", "10.0.0.1", ""},
                     {{"IFNAME", "ppp0"}, {"IPLOCAL", "10.0.0.2"}, {"IPREMOTE", "10.0.0.1"}});
    ASSERT_EQ(up.status, 0) << up.err;
    EXPECT_EQ(sb.setting("wan_ipaddr"), "198.51.100.2") << "the physical interface keeps its address";
    EXPECT_EQ(lan_source_nat(sb), "-A POSTROUTING -s 192.168.1.0/24 -o ppp0 -j SNAT --to-source 10.0.0.2\n");
    EXPECT_TRUE(sb.logged("wan: WAN is up. IP: 10.0.0.2")) << joined_log(sb);

    // pppd takes the link's interface down (and its routes with it) before ip-down.
    ASSERT_EQ(sb.sh("ip link set ppp0 down").status, 0);
    auto down = sb.run({"/tmp/ppp/ip-down", "ppp0"}, {{"IFNAME", "ppp0"}});
    EXPECT_EQ(down.status, 1) << down.err;
    EXPECT_EQ(sb.setting("wan_gateway"), "198.51.100.1");
    EXPECT_NE(default_routes(sb).find("default via 198.51.100.1 dev wan0"), std::string::npos)
        << default_routes(sb);
    // With the tunnel down the firewall finds no WAN address to translate to.
    ASSERT_EQ(sb.run({"service", "firewall", "start"}).status, 0);
    EXPECT_EQ(lan_source_nat(sb), "");
}

INSTANTIATE_TEST_SUITE_P(Wan, TunnelAddress, ::testing::ValuesIn(TUNNEL_CASES),
                         [](const auto &info) { return std::string(info.param.proto); });

}  // namespace
