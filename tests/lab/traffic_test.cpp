// The booted lab router at work: the LAN clients' leases, names and traffic
// to the ISP, and the port forward from the ISP's side.
#include "tests/lab/lab_fixture.h"

namespace {

using namespace lab_test;

class LabTraffic : public LabScenario {};

TEST_F(LabTraffic, ClientsGetLeasesFromTheRouterOneOfThemStatic) {
    ASSERT_LAB_UP();
    lab::Lease laptop = lab::read_lease(sb(), lab::LAPTOP), nas = lab::read_lease(sb(), lab::NAS);
    ASSERT_FALSE(laptop.empty()) << "lan1 has no lease";
    const int octet = std::stoi(laptop["ip"].substr(laptop["ip"].rfind('.') + 1));
    EXPECT_EQ(laptop["ip"].rfind("192.168.1.", 0), 0u) << laptop["ip"];
    EXPECT_TRUE(octet >= 100 && octet <= 149) << "expected the factory range .100-.149, found " << laptop["ip"];
    EXPECT_EQ(nas["ip"], lab::NAS_STATIC_IP) << "the static lease";
    for (lab::Lease *l : {&laptop, &nas}) {
        EXPECT_EQ((*l)["router"], lab::ROUTER_LAN_IP);
        EXPECT_EQ((*l)["dns"], lab::ROUTER_LAN_IP);
        EXPECT_EQ((*l)["domain"], lab::ISP_DOMAIN) << "dhcp_domain \"wan\" hands out the WAN's domain";
    }
    // The router's own record of both.
    const std::string leases = sb().read("/tmp/dnsmasq.leases").value_or("(none)");
    EXPECT_NE(leases.find(std::string(lab::LAPTOP.mac) + " " + laptop["ip"]), std::string::npos) << leases;
    EXPECT_NE(leases.find(std::string(lab::NAS.mac) + " " + lab::NAS_STATIC_IP), std::string::npos) << leases;
}

TEST_F(LabTraffic, ClientsResolveTheRoutersNameAndIspNamesThroughTheRouter) {
    ASSERT_LAB_UP();
    for (const lab::Client &c : lab::CLIENTS) {
        const std::string server = lab::read_lease(sb(), c)["dns"];
        struct Case {
            std::string name, address;
        };
        const Case cases[] = {
            {lab::ROUTER_NAME, lab::ROUTER_LAN_IP},
            {lab::WEB_HOST_NAME, lab::WEB_HOST_IP},
            {"mail.isp.example", lab::ISP_NAMES.at("mail.isp.example")},
            {std::string(lab::NAS.hostname) + ".isp.example", lab::NAS_STATIC_IP},  // the static lease's name
        };
        for (const Case &k : cases) {
            std::string answer;
            EXPECT_EQ(resolve(lab(), c.ns, k.name, server, &answer), k.address)
                << c.ns << " asked " << server << " for " << k.name << ":\n" << answer;
        }
    }
}

TEST_F(LabTraffic, ClientsReachTheIspWebHostFromTheRoutersWanAddress) {
    ASSERT_LAB_UP();
    const std::string wan_ip = lab().setting("wan_ipaddr");
    for (const lab::Client &c : lab::CLIENTS) {
        RunResult page = http_get(lab(), c.ns, std::string("http://") + lab::WEB_HOST_NAME + "/");
        EXPECT_EQ(page.out, lab::WEB_HOST_PAGE) << c.ns << ": " << page.err;
        RunResult seen = http_get(lab(), c.ns, std::string("http://") + lab::WEB_HOST_NAME + "/cgi-bin/whoami");
        EXPECT_EQ(seen.out, wan_ip + "\n") << c.ns << ": the ISP host should see the WAN address; " << seen.err;
    }
}

TEST_F(LabTraffic, PortForwardReachesTheNasAndNothingElseOnTheLan) {
    ASSERT_LAB_UP();
    const std::string wan_ip = lab().setting("wan_ipaddr");
    RunResult forwarded = http_get(lab(), lab::ISP_NS, "http://" + wan_ip + ":" + lab::FORWARDED_PORT + "/");
    EXPECT_EQ(forwarded.out, lab::NAS.page) << "the forward to " << lab::NAS_STATIC_IP << ":80: " << forwarded.err;

    // The ISP routes the LAN's network to the router, as a hostile neighbour
    // would: still nothing behind the router answers.
    ASSERT_EQ(lab().in(lab::ISP_NS, {"ip", "route", "replace", "192.168.1.0/24", "via", wan_ip}).status, 0);
    // (The NAS's port 80 itself is open to such a route: the forward's filter
    // rule accepts what comes in on the WAN for that address and port.)
    const std::string laptop_ip = lab::read_lease(sb(), lab::LAPTOP)["ip"];
    const std::string closed[] = {
        "http://" + wan_ip + "/", "http://" + wan_ip + ":8081/", "http://" + laptop_ip + "/",
    };
    for (const std::string &url : closed) {
        RunResult r = http_get(lab(), lab::ISP_NS, url, 2);
        EXPECT_NE(r.status, 0) << url << " answered from the ISP's side: " << r.out;
    }
    lab().in(lab::ISP_NS, {"ip", "route", "del", "192.168.1.0/24"});
}

}  // namespace
