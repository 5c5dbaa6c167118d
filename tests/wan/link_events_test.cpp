// pppd's ip-up / ip-down events, driven with the arguments and environment
// pppd gives its scripts (the kernel here has no PPP: the "PPP interface" is
// a veth that carries the addresses pppd would set).
#include <string>

#include "tests/wan/wan_test_support.h"

namespace {

using namespace wan_test;
using Env = std::map<std::string, std::string>;

// The events are run through links named ip-up and ip-down that point at /sbin/rc, so the name it
// is called by picks the handler. Each test makes the links it needs, as no PPP start runs here to
// do it.
class PppEvents : public ::testing::Test {
protected:
    void SetUp() override {
        make_wan_port(sb);
        // A veth is up only when both ends are, so the peer is raised here and ppp0 itself is left
        // to the handler.
        ASSERT_EQ(sb.sh("ip link add ppp0 type veth peer name ppp0p && ip link set ppp0p up").status, 0);
        sb.shim("listen");
    }
    // An address absent from the environment becomes an empty argument, which keeps the later
    // arguments in their places. The same value reaches the handler both ways, as an argument and
    // as a variable.
    harness::RunResult ip_up(const Env &env) {
        // pppd: ip-up INTERFACE TTY SPEED LOCAL REMOTE IPPARAM
        return sb.run({"/tmp/ppp/ip-up", "ppp0", "", "0", env.count("IPLOCAL") ? env.at("IPLOCAL") : "",
                       env.count("IPREMOTE") ? env.at("IPREMOTE") : "", ""},
                      env);
    }
    Sandbox sb;
};

TEST_F(PppEvents, PppoeUpRecordsTheLinkAndCompletesTheWan) {
    Settings s = base_settings("pppoe");
    s["wan_ipaddr"] = "0.0.0.0";
    sb.seed(s);
    sb.sh("mkdir -p /tmp/ppp && ln -s /sbin/rc /tmp/ppp/ip-up && ln -s /sbin/rc /tmp/ppp/ip-down");
    auto r = ip_up({{"IFNAME", "ppp0"}, {"IPLOCAL", "100.64.5.6"}, {"IPREMOTE", "100.64.0.1"}, {"DNS2", "9.9.9.9"},
                    {"AC_NAME", "BRAS 1"}, {"MTU", "1492"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sb.read("/tmp/ppp/link").value_or("-"), "ppp0");
    EXPECT_EQ(sb.setting("pppd_pppifname"), "ppp0");
    EXPECT_EQ(sb.setting("pppoe_ifname"), "ppp0");
    EXPECT_EQ(sb.setting("wan_ipaddr"), "100.64.5.6");
    // The address configured before the link came up is kept aside while wan_ipaddr takes the one
    // pppd negotiated.
    EXPECT_EQ(sb.setting("wan_ipaddr_buf"), "0.0.0.0");
    EXPECT_EQ(sb.setting("wan_netmask"), "255.255.255.255");
    EXPECT_EQ(sb.setting("wan_gateway"), "100.64.0.1");
    EXPECT_EQ(sb.setting("wan_get_dns"), "9.9.9.9") << "only DNS2 was given";
    EXPECT_EQ(sb.setting("ppp_get_ac"), "BRAS1") << "blanks are left out";
    EXPECT_EQ(sb.setting("wan_run_mtu"), "1492");
    EXPECT_EQ(ipv4_of(sb, "ppp0"), "100.64.5.6/32\n");
    EXPECT_EQ(sb.setting("wanup"), "1");
    EXPECT_EQ(sb.setting("wan_iface"), "wan0") << "wan_done overwrites the PPP up handler's value";
}

TEST_F(PppEvents, PptpUpKeepsThePhysicalAddress) {
    Settings s = base_settings("pptp");
    s["wan_ipaddr"] = "198.51.100.2";
    sb.seed(s);
    sb.sh("mkdir -p /tmp/ppp && ln -s /sbin/rc /tmp/ppp/ip-up");
    // The tunnel's address goes to pptp_get_ip, as wan_ipaddr belongs to the port that carries the
    // tunnel.
    EXPECT_EQ(ip_up({{"IFNAME", "ppp0"}, {"IPLOCAL", "10.0.0.2"}, {"IPREMOTE", "10.0.0.1"}}).status, 0);
    EXPECT_EQ(sb.setting("wan_ipaddr"), "198.51.100.2");
    EXPECT_EQ(sb.setting("pptp_get_ip"), "10.0.0.2");
}

TEST_F(PppEvents, HostileEnvironmentIsNotStored) {
    sb.seed(base_settings("pppoe"));
    sb.sh("mkdir -p /tmp/ppp && ln -s /sbin/rc /tmp/ppp/ip-up");
    // Bad values are dropped one by one and the event still succeeds. "15x" begins with digits, so
    // a lenient number parser would have stored 15.
    EXPECT_EQ(ip_up({{"IFNAME", "ppp0"}, {"IPLOCAL", "1.2.3.4;reboot"}, {"DNS1", "$(reboot)"}, {"MTU", "15x"}}).status,
              0);
    EXPECT_EQ(sb.setting("wan_ipaddr"), "");
    EXPECT_EQ(sb.setting("wan_get_dns"), "");
    EXPECT_EQ(sb.setting("wan_run_mtu"), "");
}

TEST_F(PppEvents, DownUndoesTheLinkAndAddsUpTraffic) {
    Settings s = base_settings("pptp");
    s["ppp_traffic"] = "1";
    // Only the received counter has a start value; the sent one is unset and counts as 0.
    s["ppp_byte_in"] = "1000";
    s["pppd_pppifname"] = "ppp0";
    s["pptp_ifname"] = "wan0";
    sb.seed(s);
    sb.write("/tmp/ppp/link", "ppp0");
    sb.sh("ln -s /sbin/rc /tmp/ppp/ip-down");
    sb.shim("iptables");
    // The second event finds the link file already gone, yet it returns the same status and adds
    // its bytes: 1000 + 500 + 500 = 2000 received, 0 + 7 + 7 = 14 sent.
    for (int i = 0; i < 2; ++i) {
        auto r = sb.run({"/tmp/ppp/ip-down", "ppp0"}, {{"BYTES_RCVD", "500"}, {"BYTES_SENT", "7"}});
        EXPECT_EQ(r.status, 1) << r.err;
    }
    EXPECT_FALSE(sb.exists("/tmp/ppp/link"));
    EXPECT_EQ(sb.setting("pppd_pppifname"), "");
    EXPECT_EQ(sb.setting("ppp_byte_in"), "2000");
    EXPECT_EQ(sb.setting("ppp_byte_out"), "14");
    // The masquerade rule is checked for before it is appended.
    for (const auto &call : sb.calls("iptables")) EXPECT_EQ(call[2], "-C") << "only checks when the rule exists";
}

}  // namespace
