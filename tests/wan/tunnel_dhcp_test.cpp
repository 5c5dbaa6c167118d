// Tunnels whose physical interface takes its address by DHCP first (PPTP,
// L2TP) and the forced dial of a demand link. udhcpc is a recording shim; the
// test hands the bound handler the events udhcpc would send (deconfig at its
// start, then bound), and the handler configures the real interface and
// routes and continues the tunnel's start.
#include <string>
#include <vector>

#include "tests/wan/wan_test_support.h"

namespace {

using namespace wan_test;
using Args = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

const Env LEASE = {{"interface", "wan0"}, {"ip", "10.9.0.7"},     {"subnet", "255.255.255.0"},
                   {"router", "10.9.0.1"}, {"dns", "10.9.0.53"}, {"lease", "600"}};

std::string route_to(const Sandbox &sb, const std::string &dst) { return out(sb, "ip -4 route show " + dst); }

class TunnelDhcp : public ::testing::Test {
protected:
    void SetUp() override {
        make_wan_port(sb);
        seed_board(sb);
        for (const char *name : {"udhcpc", "pppd", "xl2tpd", "redial", "listen"}) sb.shim(name);
        sb.write("/etc/hosts", "127.0.0.1 localhost\n203.0.113.7 vpn.isp.example\n203.0.113.9 lns.isp.example\n");
    }
    void seed(const std::string &proto, const Settings &over) {
        Settings s = base_settings(proto);
        s["ppp_username"] = "bob";
        s["ppp_passwd"] = "s3cr3t";
        for (const auto &[k, v] : over) s[k] = v;
        sb.seed(s);
    }
    void wait_for_client() {
        ASSERT_TRUE(Sandbox::wait_until([&] { return !sb.calls("udhcpc").empty(); })) << joined_log(sb);
        EXPECT_EQ(sb.calls("udhcpc").front().at(1), "wan0");
    }
    void lease() {
        ASSERT_EQ(sb.run({"service", "dhcpc", "main", "deconfig"}, {{"interface", "wan0"}}).status, 0);
        auto r = sb.run({"service", "dhcpc", "main", "bound"}, LEASE);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(sb.setting("dhcpc_done"), "1");
        EXPECT_EQ(ipv4_of(sb, "wan0"), "10.9.0.7/24\n");
        EXPECT_EQ(sb.setting("wan_gateway_buf"), "10.9.0.1");
        EXPECT_NE(route_to(sb, "10.9.0.53").find("via 10.9.0.1 dev wan0"), std::string::npos)
            << "DNS server reached over the physical interface";
    }
    Sandbox sb;
};

// The PPTP start waits for the lease, ends the client and launches pppd
// towards the server address the bound handler resolved.
TEST_F(TunnelDhcp, PptpWaitsForTheLeaseThenDials) {
    seed("pptp", {{"pptp_use_dhcp", "1"}, {"pptp_server_name", "vpn.isp.example"}});
    pid_t start = sb.spawn({"service", "wan_boot", "start"});
    ASSERT_GT(start, 0);
    wait_for_client();
    EXPECT_TRUE(sb.calls("pppd").empty()) << "pppd before the lease";
    lease();
    ASSERT_TRUE(Sandbox::wait_until([&] { return !sb.alive(start); }, 10)) << joined_log(sb);
    EXPECT_EQ(sb.calls("pppd"), (std::vector<Args>{{"file", "/tmp/ppp/options.pptp"}}));
    EXPECT_EQ(sb.setting("pptp_server_ip"), "203.0.113.7");
    EXPECT_EQ(sb.setting("pptp_ifname"), "wan0");
    EXPECT_EQ(sb.setting("wan_ipaddr"), "10.9.0.7");
    EXPECT_NE(route_to(sb, "203.0.113.7").find("via 10.9.0.1 dev wan0"), std::string::npos)
        << route_to(sb, "203.0.113.7");
    std::string options = sb.read("/tmp/ppp/options.pptp").value_or("");
    EXPECT_NE(options.find("\npty 'pptp 203.0.113.7 --localbind 10.9.0.7 --nolaunchpppd'\n"), std::string::npos)
        << options;
    EXPECT_EQ(sb.read("/tmp/ppp/chap-secrets").value_or(""), "\"bob\" * \"s3cr3t\" *\n");
}

// The L2TP start leaves it to the bound handler, which resolves the server,
// routes it over the physical interface and starts xl2tpd; xl2tpd is asked to
// connect on its control pipe (here a pipe the test reads).
TEST_F(TunnelDhcp, L2tpContinuesFromTheBoundHandler) {
    ASSERT_EQ(sb.sh("mkdir -p /var/run/xl2tpd && mkfifo /var/run/xl2tpd/l2tp-control").status, 0);
    pid_t reader = sb.spawn({"sh", "-c", "exec 3<>/var/run/xl2tpd/l2tp-control; exec cat <&3 >/tmp/l2tp-requests"});
    ASSERT_TRUE(Sandbox::wait_until([&] { return sb.exists("/proc/" + std::to_string(reader) + "/fd/3"); }));
    seed("l2tp", {{"l2tp_use_dhcp", "1"}, {"l2tp_server_name", "lns.isp.example"}});
    ASSERT_EQ(sb.run({"service", "wan_boot", "start"}).status, 0);
    wait_for_client();
    EXPECT_FALSE(sb.exists("/tmp/xl2tpd/xl2tpd.conf"));
    lease();
    EXPECT_EQ(sb.setting("l2tp_server_ip"), "203.0.113.9");
    // The server route outlives the stop of the old link inside the L2TP start.
    EXPECT_NE(route_to(sb, "203.0.113.9").find("via 10.9.0.1 dev wan0"), std::string::npos)
        << route_to(sb, "203.0.113.9");
    std::string conf = sb.read("/tmp/xl2tpd/xl2tpd.conf").value_or("");
    EXPECT_NE(conf.find("\n[lac lns.isp.example]\nlns = 203.0.113.9\n"), std::string::npos) << conf;
    EXPECT_EQ(sb.calls("xl2tpd"), std::vector<Args>{{}});
    auto requests = [&] { return sb.read("/tmp/l2tp-requests").value_or(""); };
    EXPECT_TRUE(Sandbox::wait_until([&] { return requests() == "c lns.isp.example\n"; })) << requests();

    // A forced dial of an L2TP link is the same request.
    ASSERT_EQ(sb.run({"service", "force_to_dial", "start"}).status, 0);
    EXPECT_TRUE(Sandbox::wait_until([&] { return requests() == "c lns.isp.example\nc lns.isp.example\n"; }))
        << requests();
}

// What makes a demand link dial, by connection type.
TEST(ForceToDial, PingsTheGatewayOrRestartsTheLogin) {
    struct Case {
        const char *proto, *gateway;
        std::vector<Args> ping, bpalogin;
    };
    const Case cases[] = {
        {"pppoe", "10.112.112.113", {{"-c", "1", "10.112.112.113"}}, {}},
        {"pppoe", "10.0.0.1;reboot", {}, {}},
        {"heartbeat", "10.9.0.1", {}, {{"-c", "/tmp/bpalogin.conf"}}},
    };
    for (const Case &c : cases) {
        Sandbox sb;
        for (const char *name : {"ping", "bpalogin", "redial", "reboot"}) sb.shim(name);
        sb.seed({{"wan_proto", c.proto}, {"wan_gateway", c.gateway}, {"ppp_username", "bob"}});
        ASSERT_EQ(sb.run({"service", "force_to_dial", "start"}).status, 0);
        EXPECT_EQ(sb.calls("ping"), c.ping) << c.proto << " " << c.gateway;
        ASSERT_TRUE(Sandbox::wait_until([&] { return sb.calls("bpalogin").size() == c.bpalogin.size(); }))
            << joined_log(sb);
        EXPECT_EQ(sb.calls("bpalogin"), c.bpalogin);
        EXPECT_TRUE(sb.calls("reboot").empty());
    }
}

}  // namespace
