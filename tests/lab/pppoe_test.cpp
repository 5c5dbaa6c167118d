// PPPoE on the booted lab router: its access concentrator answers the
// laptop's discovery on the LAN; with the concentrator off and the relay on,
// the laptop finds the ISP's concentrator through the router instead. (This
// kernel has no PPP: sessions cannot come up, discovery is the real effect.)
#include <string>

#include "tests/lab/lab_fixture.h"

namespace {

using namespace lab_test;

// The laptop's discovery tool (Debian's pppoe is set-uid for group dip, which
// a user namespace's root cannot run: a private copy under another name).
constexpr const char *DISCOVERY = "/lab/bin/pppoe-discovery";
// The ISP's concentrator, a copy under a name no router row stops.
constexpr const char *ISP_AC = "/lab/bin/isppppoed";
constexpr const char *ISP_AC_PID = "/lab/run/isppppoed.pid";
constexpr const char *ISP_AC_NAME = "velmar-isp-ac";

class LabPppoe : public LabScenario {
protected:
    static void SetUpTestSuite() {
        if (!lab().ok()) return;
        sb().sh(std::string("cp -f /usr/sbin/pppoe ") + DISCOVERY + " && chmod 0755 " + DISCOVERY +
                " && cp -f /usr/sbin/pppoe-server " + ISP_AC);
    }
    // What the laptop's discovery hears (access concentrator names and
    // addresses); it waits its full timeout for answers.
    static std::string discover() {
        RunResult r = lab().in(lab::LAPTOP.ns, {"timeout", "20", DISCOVERY, "-A", "-I", "eth0"});
        return r.out + r.err;
    }
    static bool heard(const std::string &answer, const std::string &what) {
        return answer.find(what) != std::string::npos;
    }
    static std::string router_mac(const std::string &ifname) {
        std::string mac = sb().read("/sys/class/net/" + ifname + "/address").value_or("");
        return mac.substr(0, mac.find('\n'));
    }
};

TEST_F(LabPppoe, RoutersConcentratorAnswersTheLaptop) {
    ASSERT_LAB_UP();
    sb().seed({{"pppoeserver_enabled", "1"}, {"pppoeserver_interface", "br0"}, {"pppoeserver_sessionlimit", "1"},
               {"pppoeserver_clcount", "10"}, {"pppoeserver_pool", "192.168.1.200"}, {"pppoeserver_mtu", "1492"},
               {"pppoeserver_mru", "1492"}, {"pppoeserver_lcpechoint", "10"}, {"pppoeserver_lcpechofail", "5"},
               {"pppoeserver_idle", "0"}, {"pppoeserver_chaps", "alice>secret1>0.0.0.0>on"}});
    RunResult started = sb().run({"service", "pppoeserver", "start"});
    ASSERT_EQ(started.status, 0) << started.err;
    ASSERT_TRUE(Sandbox::wait_until([] { return !sb().run({"pidof", "pppoe-server"}).out.empty(); }))
        << joined_log(sb());

    std::string answer = discover();
    EXPECT_TRUE(heard(answer, "Access-Concentrator:")) << answer;
    EXPECT_TRUE(heard(answer, "AC-Ethernet-Address: " + router_mac("br0"))) << answer;

    ASSERT_EQ(sb().run({"service", "pppoeserver", "stop"}).status, 0);
    EXPECT_EQ(sb().run({"pidof", "pppoe-server"}).out, "");
    answer = discover();
    EXPECT_FALSE(heard(answer, "Access-Concentrator:")) << "answered after the stop:\n" << answer;
}

TEST_F(LabPppoe, RelayCarriesDiscoveryToTheIspsConcentrator) {
    ASSERT_LAB_UP();
    RunResult isp = lab().in(lab::ISP_NS, {ISP_AC, "-I", lab::ISP_PORT, "-C", ISP_AC_NAME, "-X", ISP_AC_PID});
    ASSERT_EQ(isp.status, 0) << isp.err;
    ASSERT_TRUE(Sandbox::wait_until([] { return sb().exists(ISP_AC_PID); })) << "the ISP's concentrator did not start";

    std::string answer = discover();
    EXPECT_FALSE(heard(answer, ISP_AC_NAME)) << "heard across the router without the relay:\n" << answer;

    sb().seed({{"pppoerelay_enable", "1"}});
    ASSERT_EQ(sb().run({"service", "pppoerelay", "start"}).status, 0);
    ASSERT_TRUE(Sandbox::wait_until([] { return !sb().run({"pidof", "pppoe-relay"}).out.empty(); }))
        << joined_log(sb());
    answer = discover();
    EXPECT_TRUE(heard(answer, std::string("Access-Concentrator: ") + ISP_AC_NAME)) << answer;

    ASSERT_EQ(sb().run({"service", "pppoerelay", "stop"}).status, 0);
    EXPECT_EQ(sb().run({"pidof", "pppoe-relay"}).out, "");
    sb().seed({{"pppoerelay_enable", "0"}});
    EXPECT_EQ(lab::stop_lab_daemon(sb(), ISP_AC_PID), "");
}

}  // namespace
