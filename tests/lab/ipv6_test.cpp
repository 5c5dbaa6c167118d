// The dual-stack lab router: the prefix the ISP delegates by DHCPv6 reaches
// the LAN (the router's real DHCPv6 client, its state script, radvd), the
// clients form addresses by SLAAC and reach the ISP's IPv6 web host, and the
// router's IPv6 firewall keeps the ISP off the LAN and holds remote SSH to
// the brute-force limit; access restrictions are shown to be IPv4-only. Last
// the router is switched to a native WAN with the same prefix set by hand.
#include "lab/lab_ipv6.h"
#include "tests/lab/lab_fixture.h"

namespace {

using namespace lab_test;

class LabIpv6 : public LabScenario {
protected:
    static std::string client_ipv6(const lab::Client &c, const std::string &prefix = lab::DELEGATED_PREFIX) {
        return lab::ready_ipv6(sb(), c.ns, "eth0", prefix);
    }
    static std::string web6(const std::string &path = "/") {
        return std::string("http://[") + lab::WEB_HOST_IP6 + "]" + path;
    }
};

TEST_F(LabIpv6, DelegatedPrefixReachesTheClientsAndTheyReachTheIpv6WebHost) {
    ASSERT_LAB_UP();
    // What the state script stored from the ISP's answer.
    EXPECT_EQ(lab().setting("ipv6_prefix"), lab::DELEGATED_PREFIX);
    EXPECT_EQ(lab().setting("ipv6_get_dns"), lab::ISP_V6_DNS);
    EXPECT_EQ(lab().setting("ipv6_get_domain"), std::string(lab::ISP_DOMAIN) + ".");  // as the client passes it
    const std::string router = lab::ready_ipv6(sb(), "", lab::LAN_BRIDGE, lab::DELEGATED_PREFIX);
    EXPECT_EQ(lab().setting("ipv6_rtr_addr"), router);
    EXPECT_NE(sb().read("/tmp/radvd.conf").value_or("").find(std::string(" prefix ") + lab::DELEGATED_PREFIX + "/64"),
              std::string::npos);
    EXPECT_NE(sb().read("/tmp/resolv.dnsmasq").value_or("").find(std::string("nameserver ") + lab::ISP_V6_DNS),
              std::string::npos);

    for (const lab::Client &c : lab::CLIENTS) {
        const std::string addr = client_ipv6(c);
        ASSERT_FALSE(addr.empty()) << c.ns << ": " << lab().in(c.ns, {"ip", "-6", "addr"}).out;
        RunResult ping = lab().in(c.ns, {"busybox", "ping", "-6", "-c", "1", "-W", "3", lab::WEB_HOST_IP6});
        EXPECT_EQ(ping.status, 0) << c.ns << " ping6: " << ping.out << ping.err;
        RunResult page = http_get(lab(), c.ns, web6());
        EXPECT_EQ(page.out, lab::WEB_HOST_PAGE) << c.ns << ": " << page.err;
        // No translation over IPv6: the web host sees the client's own address.
        EXPECT_EQ(http_get(lab(), c.ns, web6("/cgi-bin/whoami")).out, "[" + addr + "]\n") << c.ns;
    }
}

TEST_F(LabIpv6, LanClientIsNotReachableFromTheIspOverIpv6) {
    ASSERT_LAB_UP();
    const std::string laptop = client_ipv6(lab::LAPTOP);
    ASSERT_FALSE(laptop.empty());
    const std::string url = "http://[" + laptop + "]/";
    // The laptop serves on its link (the NAS next to it gets the page) ...
    EXPECT_EQ(http_get(lab(), lab::NAS.ns, url).out, lab::LAPTOP.page);
    // ... and the ISP, with a route to the prefix, gets nothing: the
    // router forwards no new connection from the WAN to the LAN.
    EXPECT_EQ(http_get(lab(), lab::ISP_NS, url, 3).out, "")
        << "the ISP reached the laptop over IPv6\n" << sb().run({"ip6tables-save", "-t", "filter"}).out;
    EXPECT_NE(sb().run({"ip6tables-save", "-t", "filter"}).out.find(":FORWARD DROP"), std::string::npos);
}

// Remote SSH over IPv6 is held by the brute-force limit of the IPv4 side:
// the fourth new connection within a minute is dropped.
TEST_F(LabIpv6, RemoteSshOverIpv6IsBruteForceLimited) {
    ASSERT_LAB_UP();
    std::string wan6;
    ASSERT_TRUE(Sandbox::wait_until(
        [&] { return !(wan6 = lab::ready_ipv6(sb(), "", lab::WAN_PORT, lab::ISP_V6_LINK_PREFIX)).empty(); },
        lab::SLAAC_TIMEOUT))
        << sb().run({"ip", "-6", "addr", "show", "dev", lab::WAN_PORT}).out;
    sb().seed({{"remote_mgt_ssh", "1"}, {"sshd_wanport", "22"}, {"limit_ssh", "1"}});
    RunResult fw = sb().run({"service", "firewall", "start"});
    ASSERT_EQ(fw.status, 0) << fw.err;
    // What the SSH server says first within 3 s ("" for a dropped connection).
    auto banner = [&] { return lab().in(lab::ISP_NS, {"timeout", "3", "busybox", "nc", wan6, "22"}).out; };
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE(banner().find("SSH-2.0-"), std::string::npos) << "connection " << i << " over IPv6";
    EXPECT_EQ(banner(), "") << "the fourth connection within a minute got through\n"
                            << sb().run({"ip6tables-save", "-t", "filter"}).out;
}

// Access restrictions are IPv4-only: a client blocked from the Internet
// still reaches it over IPv6. The limitation is shown here, not hidden.
TEST_F(LabIpv6, AccessRestrictionsHoldOverIpv4Only) {
    ASSERT_LAB_UP();
    sb().seed({{"filter_rule1", "$STAT:1$$"}, {"filter_tod1", "0:0 23:59 0-6"}, {"filter_mac_grp1", lab::LAPTOP.mac}});
    RunResult fw = sb().run({"service", "firewall", "start"});
    ASSERT_EQ(fw.status, 0) << fw.err;
    EXPECT_EQ(http_get(lab(), lab::LAPTOP.ns, std::string("http://") + lab::WEB_HOST_IP + "/", 2).out, "")
        << "the restriction does not hold over IPv4";
    EXPECT_EQ(http_get(lab(), lab::LAPTOP.ns, web6(), 2).out, lab::WEB_HOST_PAGE)
        << "over IPv6 the restricted laptop is not restricted: if this changed, update firewall/README.md and the lab "
           "report";
    EXPECT_NE(lab().report().find("access restrictions apply to IPv4 only"), std::string::npos) << lab().report();
}

// Last: it changes the router's IPv6 type (the suite shares one lab when
// its tests run in one process).
TEST_F(LabIpv6, NativeWanWithTheConfiguredPrefixServesTheLan) {
    ASSERT_LAB_UP();
    ASSERT_EQ(sb().run({"service", "dhcp6c", "stop"}).status, 0);
    sb().seed({{"ipv6_typ", "ipv6native"}, {"ipv6_prefix", lab::DELEGATED_PREFIX}, {"ipv6_addr", ""}});
    sb().run({"nvram", "unset", "ipv6_rtr_addr"});
    // The WAN started again, as after a change of its settings: wan_done
    // sets IPv6 up for the new type.
    RunResult restart = sb().run({"service", "wan_boot", "start"});
    ASSERT_EQ(restart.status, 0) << restart.err;
    const std::string router = std::string(lab::DELEGATED_PREFIX) + "1";
    auto lan = [&] { return sb().run({"ip", "-6", "-o", "addr", "show", "dev", lab::LAN_BRIDGE}).out; };
    ASSERT_TRUE(Sandbox::wait_until(
        [&] { return lan().find("inet6 " + router + "/" + std::to_string(lab::DELEGATED_LEN)) != std::string::npos; },
        lab::WAN_UP_TIMEOUT))
        << lan() << "\nlog:\n" << joined_log(sb());
    EXPECT_EQ(sb().sh(std::string("cat /proc/sys/net/ipv6/conf/") + lab::WAN_PORT + "/accept_ra").out, "2\n");
    EXPECT_TRUE(sb().sh("busybox pidof dhcp6c").out.empty()) << "no DHCPv6 client on a native WAN";
    // The clients keep (or form again) their addresses and reach the web host.
    for (const lab::Client &c : lab::CLIENTS) {
        std::string addr;
        EXPECT_TRUE(Sandbox::wait_until([&] { return !(addr = client_ipv6(c)).empty(); }, lab::SLAAC_TIMEOUT)) << c.ns;
        // The router's own default route comes back with the ISP's next
        // advertisement after the restart: wait for it, bounded.
        std::string page;
        EXPECT_TRUE(Sandbox::wait_until([&] { return (page = http_get(lab(), c.ns, web6()).out) == lab::WEB_HOST_PAGE; },
                                        lab::SLAAC_TIMEOUT))
            << c.ns << ": " << page << "\n" << sb().run({"ip", "-6", "route"}).out;
    }
}

}  // namespace
