// Real tunnels on the lab router. Its OpenVPN server: a laptop on the road
// (in the ISP's namespace) with a certificate of the router's CA connects to
// the WAN address, gets a tunnel address and reaches the NAS; one with a
// certificate of another CA is refused. Its OpenVPN client: connected to a
// VPN provider in the ISP's namespace, it sends only the NAS through the
// tunnel, uses the DNS server the provider pushed, and when the provider
// goes away the NAS loses its way out instead of leaking through the WAN.
#include <string>

#include "lab/lab_vpn.h"
#include "tests/lab/lab_fixture.h"

namespace {

using namespace lab_test;

class LabOpenvpn : public LabScenario {
protected:
    static RunResult router(const std::vector<std::string> &argv) { return lab().in("", argv); }
    static std::string router_log() { return sb().read("/var/log/messages").value_or("(no syslog)"); }
    static std::string whoami(const lab::Client &c) {
        return http_get(lab(), c.ns, std::string("http://") + lab::WEB_HOST_IP + "/cgi-bin/whoami", 3).out;
    }
    // The first IPv4 address on dev in namespace ns ("" when none).
    static std::string address_of(const std::string &ns, const std::string &dev) {
        const std::string out = lab().in(ns, {"ip", "-4", "-o", "addr", "show", "dev", dev}).out;
        const size_t at = out.find("inet ");
        return at == std::string::npos ? "" : out.substr(at + 5, out.find('/', at) - at - 5);
    }
};

TEST_F(LabOpenvpn, RoadWarriorReachesTheNasThroughTheServerAndAStrangersCertificateIsRefused) {
    ASSERT_LAB_UP();
    const harness::Pki pki = lab::lab_pki(sb());
    const std::string wan_ip = lab().setting("wan_ipaddr");
    sb().seed(lab::router_vpn_server_settings(pki));
    // As the web interface applies it: the firewall opens the port, the server starts.
    ASSERT_EQ(router({"service", "firewall", "start"}).status, 0);
    ASSERT_EQ(router({"service", "openvpnserver", "start"}).status, 0);
    ASSERT_TRUE(Sandbox::wait_until([] { return sb().exists("/tmp/openvpnsrv_fw.sh"); }, 10))
        << "the server's tunnel did not come up:\n" << router_log();

    ASSERT_EQ(lab::start_road_warrior(sb(), "tun5", "client", wan_ip), "");
    const bool connected = Sandbox::wait_until(
        [] { return sb().read(lab::road_warrior_log("tun5")).value_or("").find("Initialization Sequence Completed") != std::string::npos; },
        15);
    ASSERT_TRUE(connected) << "the road warrior did not connect:\n"
                           << sb().read(lab::road_warrior_log("tun5")).value_or("(no log)") << "\n--- router:\n" << router_log();
    const std::string tunnel_ip = address_of(lab::ISP_NS, "tun5");
    EXPECT_EQ(tunnel_ip.rfind("10.8.0.", 0), 0u) << "the road warrior's tunnel address: " << tunnel_ip;
    EXPECT_NE(tunnel_ip, "10.8.0.1");
    RunResult nas = http_get(lab(), lab::ISP_NS, std::string("http://") + lab::NAS_STATIC_IP + "/");
    EXPECT_EQ(nas.out, lab::NAS.page) << "the NAS through the tunnel (the pushed LAN route): " << nas.err << "\n"
                                      << lab().in(lab::ISP_NS, {"ip", "route"}).out;

    // A certificate of another CA: the handshake fails, no tunnel address.
    ASSERT_EQ(lab::start_road_warrior(sb(), "tun6", "rogue", wan_ip), "");
    const bool refused = Sandbox::wait_until(
        [] { return sb().read(lab::road_warrior_log("tun6")).value_or("").find("TLS handshake failed") != std::string::npos; },
        20);
    EXPECT_TRUE(refused) << sb().read(lab::road_warrior_log("tun6")).value_or("(no log)");
    EXPECT_EQ(address_of(lab::ISP_NS, "tun6"), "");
    EXPECT_NE(router_log().find("VERIFY ERROR"), std::string::npos) << router_log();
    EXPECT_NE(router_log().find("CN=rogue"), std::string::npos);

    for (const char *dev : {"tun5", "tun6"}) EXPECT_EQ(lab::stop_road_warrior(sb(), dev), "");
    sb().seed({{"openvpn_enable", "0"}});
    ASSERT_EQ(router({"service", "openvpnserver", "stop"}).status, 0);
    EXPECT_FALSE(sb().exists("/tmp/openvpnsrv_fw.sh"));
    ASSERT_EQ(router({"service", "firewall", "start"}).status, 0);
}

TEST_F(LabOpenvpn, ClientTakesOnlyTheNasThroughTheTunnelWithPushedDnsAndItsKillSwitchHolds) {
    ASSERT_LAB_UP();
    const harness::Pki pki = lab::lab_pki(sb());
    const std::string wan_ip = lab().setting("wan_ipaddr");
    ASSERT_EQ(lab::start_vpn_provider(sb()), "");
    sb().seed(lab::router_vpn_client_settings(pki));
    ASSERT_EQ(router({"service", "openvpn", "start"}).status, 0);
    const bool routed = Sandbox::wait_until(
        [] { return router({"ip", "route", "show", "table", "10"}).out.find("0.0.0.0/1 via 10.9.0.1") != std::string::npos; }, 15);
    ASSERT_TRUE(routed) << "the client's tunnel did not come up:\n" << router_log() << "\n--- provider:\n"
                        << sb().read(lab::PROVIDER_LOG).value_or("");
    const std::string tunnel_ip = address_of("", "tun1");
    ASSERT_EQ(tunnel_ip.rfind("10.9.0.", 0), 0u) << tunnel_ip;

    // Only the listed host goes through the tunnel.
    EXPECT_EQ(whoami(lab::NAS), tunnel_ip + "\n") << "the NAS leaves through the tunnel";
    EXPECT_EQ(whoami(lab::LAPTOP), wan_ip + "\n") << "the laptop leaves through the WAN";

    // The provider's DNS server, and nothing of its hostile push.
    EXPECT_EQ(sb().read("/tmp/resolv.dnsmasq"), std::string("nameserver ") + lab::PROVIDER_TUNNEL_IP + "\n");
    EXPECT_EQ(lab().setting("openvpn_get_dns"), lab::PROVIDER_TUNNEL_IP);
    EXPECT_FALSE(sb().exists("/tmp/owned"));
    std::string answer;
    EXPECT_EQ(resolve(lab(), lab::LAPTOP.ns, lab::VPN_ONLY_NAME, lab::ROUTER_LAN_IP, &answer), lab::VPN_ONLY_IP) << answer;

    // The provider goes away: the NAS's traffic dies in the tunnel, and once
    // the client has given the tunnel up, in the table's block; the laptop
    // is not affected.
    ASSERT_EQ(lab::stop_vpn_provider(sb()), "");
    EXPECT_EQ(whoami(lab::NAS), "") << "the NAS leaked out while the tunnel was dead";
    const bool noticed = Sandbox::wait_until([&] { return address_of("", "tun1").empty(); }, 20);
    ASSERT_TRUE(noticed) << "the client did not notice the lost server:\n" << router_log();
    EXPECT_EQ(whoami(lab::NAS), "") << "the NAS leaked out through the WAN:\n"
                                    << router({"ip", "rule"}).out << router({"ip", "route", "show", "table", "10"}).out;
    EXPECT_EQ(whoami(lab::LAPTOP), wan_ip + "\n");
    EXPECT_NE(router({"ip", "rule"}).out.find(std::string("from ") + lab::NAS_STATIC_IP + " lookup 10"), std::string::npos);
    EXPECT_EQ(sb().read("/tmp/resolv.dnsmasq").value_or("").find(lab::PROVIDER_TUNNEL_IP), std::string::npos)
        << "route-down gave the ISP's servers back";

    // Switched off, the client takes its rules away: the NAS is back on the WAN.
    sb().seed({{"openvpncl_enable", "0"}});
    ASSERT_EQ(router({"service", "openvpn", "stop"}).status, 0);
    EXPECT_EQ(router({"ip", "rule", "show", "table", "10"}).out, "");
    EXPECT_EQ(whoami(lab::NAS), wan_ip + "\n");
}

}  // namespace
