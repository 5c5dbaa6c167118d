// The DHCP WAN end to end: an "ISP" network namespace runs dnsmasq as DHCP
// server at the far end of a veth pair; the router side runs
// `service wan_boot start` with wan_proto "dhcp". udhcpc gets a lease and runs
// /tmp/dhcpc (a link to rc), and the bound handler completes the WAN.
#include <signal.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/wan/wan_test_support.h"

namespace {

using namespace wan_test;

constexpr const char *ISP_SETUP =
    "ip link set isp0 netns $1 && nsenter -t $1 -n sh -c '"
    "ip link set lo up && ip addr add 10.64.0.1/24 dev isp0 && ip link set isp0 up'";

// The ISP's server runs under its own name: the router's DNS restart stops
// every process called dnsmasq.
constexpr const char *ISP_DHCP =
    "cp /usr/sbin/dnsmasq /tmp/ispdhcpd && exec nsenter -t $1 -n /tmp/ispdhcpd --no-daemon --port=0 --interface=isp0 --bind-interfaces "
    "--dhcp-range=10.64.0.50,10.64.0.60,255.255.255.0,300 --dhcp-option=3,10.64.0.1 "
    "--dhcp-option=6,10.64.0.1,10.64.0.2 --dhcp-option=15,isp.example "
    "--dhcp-option=121,172.30.0.0/16,10.64.0.9 "
    "--dhcp-leasefile=/tmp/isp.leases --user=root --group=root";

class DhcpScenario : public ::testing::Test {
protected:
    void SetUp() override {
        make_wan_port(sb);
        pid_t isp = sb.spawn({"unshare", "-n", "sleep", "600"});
        ASSERT_GT(isp, 0);
        std::string pid = std::to_string(isp);
        // The new namespace exists once unshare has exec'd sleep.
        auto in_own_namespace = [&] {
            return out(sb, "readlink /proc/" + pid + "/exe").find("sleep") != std::string::npos;
        };
        ASSERT_TRUE(Sandbox::wait_until(in_own_namespace));
        auto r = sb.run({"sh", "-c", ISP_SETUP, "sh", pid});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_GT(sb.spawn({"sh", "-c", ISP_DHCP, "sh", pid}), 0);
        // dnsmasq says so once its DHCP socket is bound.
        auto serving = [&] {
            return sb.read("/.harness/spawn.log").value_or("").find("bound exclusively to interface isp0") !=
                   std::string::npos;
        };
        ASSERT_TRUE(Sandbox::wait_until(serving)) << sb.read("/.harness/spawn.log").value_or("");
        seed_board(sb);
        sb.seed(base_settings("dhcp"));
    }

    void start_wan() {
        auto r = sb.run({"service", "wan_boot", "start"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(Sandbox::wait_until([&] { return sb.setting("wanup") == "1"; }, 20))
            << "wanup=" << sb.setting("wanup") << "\nlog:\n" << joined_log(sb);
        // With its lease udhcpc goes to the background: a child in a session of
        // its own, whose pid then replaces the parent's in the pid file.
        ASSERT_TRUE(Sandbox::wait_until([&] { return client_in_background(); }))
            << "pid file: " << sb.read("/var/run/udhcpc.pid").value_or("none");
    }

    bool client_in_background() {
        std::string pid = std::to_string(client_pid());
        std::string stat = sb.read("/proc/" + pid + "/stat").value_or("");
        size_t end = stat.rfind(')');
        if (end == std::string::npos)
            return false;
        // After "(comm)": state, ppid, process group, session.
        std::istringstream fields(stat.substr(end + 1));
        std::string state, ppid, group, session;
        fields >> state >> ppid >> group >> session;
        return session == pid;
    }

    // 0 while the file is missing or being rewritten.
    pid_t client_pid() { return atoi(sb.read("/var/run/udhcpc.pid").value_or("0").c_str()); }

    Sandbox sb;
};

TEST_F(DhcpScenario, LeaseIsBoundStoredAndCompletesTheWan) {
    start_wan();
    std::string ip = sb.setting("wan_ipaddr");
    EXPECT_EQ(ip.rfind("10.64.0.", 0), 0u) << ip;
    EXPECT_EQ(sb.setting("wan_netmask"), "255.255.255.0");
    EXPECT_EQ(sb.setting("wan_gateway"), "10.64.0.1");
    EXPECT_EQ(sb.setting("wan_get_dns"), "10.64.0.1 10.64.0.2");
    EXPECT_EQ(sb.setting("wan_get_domain"), "isp.example");
    EXPECT_EQ(sb.setting("wan_lease"), "300");
    EXPECT_EQ(sb.setting("dhcpc_done"), "1");
    EXPECT_EQ(sb.setting("wan_iface"), "wan0");
    // The kernel state the bound handler and wan_done leave.
    EXPECT_EQ(ipv4_of(sb, "wan0"), ip + "/24\n");
    EXPECT_EQ(default_routes(sb).find("default via 10.64.0.1 dev wan0"), 0u) << default_routes(sb);
    EXPECT_NE(out(sb, "ip -4 route show 172.30.0.0/16").find("via 10.64.0.9 dev wan0"), std::string::npos)
        << "classless static route of the lease";
    EXPECT_EQ(sb.read("/tmp/resolv.dnsmasq").value_or(""), "nameserver 10.64.0.1\nnameserver 10.64.0.2\n");
    std::string uptime = sb.read("/tmp/.wanuptime").value_or("");
    EXPECT_FALSE(uptime.empty());
    EXPECT_EQ(uptime.find_first_not_of("0123456789"), std::string::npos) << uptime;
    EXPECT_TRUE(sb.logged("WAN is up. IP: " + ip)) << joined_log(sb);
    EXPECT_TRUE(sb.exists("/tmp/udhcpc.expires"));
}

// A renew with the same lease changes nothing: dhcpc_done stays removed and
// the WAN is not completed again.
TEST_F(DhcpScenario, RenewOfTheSameLeaseOnlyStoresIt) {
    start_wan();
    sb.write("/tmp/.wanuptime", "stale");
    ASSERT_EQ(sb.run({"kill", "-USR1", std::to_string(client_pid())}).status, 0);
    ASSERT_TRUE(Sandbox::wait_until([&] { return !sb.has_setting("dhcpc_done"); }, 10)) << joined_log(sb);
    EXPECT_EQ(sb.read("/tmp/.wanuptime").value_or(""), "stale") << "wan_done ran again";
    EXPECT_EQ(sb.setting("wanup"), "1");
    EXPECT_EQ(default_routes(sb).find("default via 10.64.0.1 dev wan0"), 0u) << default_routes(sb);
}

// A release deconfigures: the address leaves the interface, the state keys
// say "no address".
TEST_F(DhcpScenario, DeconfigClearsTheLease) {
    start_wan();
    ASSERT_EQ(sb.run({"kill", "-USR2", std::to_string(client_pid())}).status, 0);
    ASSERT_TRUE(Sandbox::wait_until([&] { return sb.setting("wan_ipaddr") == "0.0.0.0"; }, 10)) << joined_log(sb);
    EXPECT_EQ(sb.setting("wan_netmask"), "0.0.0.0");
    EXPECT_EQ(sb.setting("wan_gateway"), "0.0.0.0");
    EXPECT_EQ(sb.setting("wan_get_dns"), "");
    EXPECT_EQ(sb.setting("wan_lease"), "0");
    EXPECT_TRUE(Sandbox::wait_until([&] { return ipv4_of(sb, "wan0").empty(); })) << ipv4_of(sb, "wan0");
}

// stop_wan ends the client through its pid file and takes the WAN down.
TEST_F(DhcpScenario, StopWanEndsTheClientAndClearsTheState) {
    start_wan();
    pid_t pid = client_pid();
    ASSERT_TRUE(sb.alive(pid));
    auto r = sb.run({"service", "wan", "stop"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(pid); })) << "udhcpc still runs";
    EXPECT_EQ(sb.setting("wanup"), "0");
    EXPECT_FALSE(sb.exists("/tmp/.wanuptime"));
    EXPECT_EQ(sb.setting("wan_get_dns"), "");
    EXPECT_TRUE(sb.logged("udhcpc: udhcp client process successfully stopped")) << joined_log(sb);
    EXPECT_EQ(out(sb, "ip -o link show wan0").find("state UP"), std::string::npos);
}

}  // namespace
