// Real dynamic routing on the lab router, once per protocol (OSPF, RIP): the
// router runs its generated zebra and daemon files with Debian's FRR, the
// ISP's router (FRR in the ISP's namespace) peers with it on the WAN link,
// the ISP's customer network lands in the router's kernel table, and the
// router's LAN in the ISP's. Stopped, the router's daemons go and take their
// routes with them.
#include <ostream>
#include <string>

#include "lab/lab_routing.h"
#include "tests/lab/lab_fixture.h"

namespace lab {
// The protocol's name in test output.
inline void PrintTo(const RoutingProtocol *p, std::ostream *os) { *os << p->name; }
}  // namespace lab

namespace {

using namespace lab_test;

// Measured by hand: OSPF reaches Full and installs the route in about 6 s,
// RIP in about 3 s; the bound leaves room for a loaded machine and one
// hello interval (10 s) more.
constexpr double ROUTING_TIMEOUT = 40;

class LabRouting : public LabScenario, public ::testing::WithParamInterface<const lab::RoutingProtocol *> {
protected:
    static RunResult router(const std::vector<std::string> &argv) { return lab().in("", argv); }

    // What the daemons of both sides say, for a failed wait.
    static std::string both_sides(const lab::RoutingProtocol &p) {
        const std::string show = p.adjacency_show ? p.adjacency_show : "show ip rip";
        return "--- router (" + std::string(lab::ROUTER_FRR_SPACE) + "): " + show + "\n" +
               lab::vtysh(sb(), lab::ROUTER_FRR_SPACE, {show}).out + router({"ip", "-4", "route"}).out +
               "--- ISP's router: " + show + "\n" + lab::vtysh(sb(), lab::PEER_FRR_SPACE, {show}).out +
               lab().in(lab::ISP_NS, {"ip", "-4", "route"}).out + "--- router's log:\n" + joined_log(sb());
    }

    // Waits until the route of net in namespace ns comes from the protocol
    // through `via`; false (and what it saw in *seen) otherwise.
    static bool wait_route(const std::string &ns, const std::string &net, const std::string &via,
                           const lab::RoutingProtocol &p, std::string *seen) {
        return Sandbox::wait_until(
            [&] {
                *seen = lab::route_of(sb(), ns, net);
                return seen->find(std::string("via ") + via + " ") != std::string::npos &&
                       seen->find(std::string("proto ") + p.kernel_proto) != std::string::npos;
            },
            ROUTING_TIMEOUT);
    }
};

TEST_P(LabRouting, PeerLearnsTheLanAndTheRouterInstallsThePeersNetwork) {
    ASSERT_LAB_UP();
    const lab::RoutingProtocol &p = *GetParam();
    const std::string wan_ip = lab().setting("wan_ipaddr");
    ASSERT_EQ(lab::start_routing_peer(sb(), p), "");

    // As the web interface applies the routing page: settings, firewall, daemons.
    sb().seed(lab::router_routing_settings(p));
    ASSERT_EQ(router({"service", "firewall", "start"}).status, 0);
    RunResult started = router({"service", "zebra", "start"});
    ASSERT_EQ(started.status, 0) << started.out << started.err;
    // The supervisor's command line is the firmware's; the lab's wrapper ran
    // FRR's daemons on the generated files.
    EXPECT_TRUE(sb().logged(std::string("(watchquagga -dz -r '%s -d' zebra ") + p.daemon + ") successfully initiated"))
        << joined_log(sb());
    std::string daemons;
    for (const lab::Daemon &d : lab::router_daemons(sb())) daemons += d.args + "\n";
    for (const std::string &daemon : {std::string("zebra"), std::string(p.daemon)})
        EXPECT_NE(daemons.find("/usr/lib/frr/" + daemon + " -d -N " + lab::ROUTER_FRR_SPACE + " -f /tmp/" + daemon +
                               ".conf"),
                  std::string::npos)
            << daemons;

    if (p.adjacency_show) {
        std::string seen;
        const bool adjacent = Sandbox::wait_until(
            [&] {
                seen = lab::vtysh(sb(), lab::ROUTER_FRR_SPACE, {p.adjacency_show}).out;
                return seen.find(p.adjacency_text) != std::string::npos && seen.find(lab::ISP_GATEWAY) != std::string::npos;
            },
            ROUTING_TIMEOUT);
        ASSERT_TRUE(adjacent) << p.name << " adjacency with the ISP's router did not come up:\n" << both_sides(p);
    }
    std::string seen;
    EXPECT_TRUE(wait_route("", lab::PEER_NET, lab::ISP_GATEWAY, p, &seen))
        << "the router did not install the ISP's network: " << seen << "\n" << both_sides(p);
    EXPECT_TRUE(wait_route(lab::ISP_NS, lab::ROUTER_LAN_NET, wan_ip, p, &seen))
        << "the ISP's router did not learn the router's LAN: " << seen << "\n" << both_sides(p);
    EXPECT_NE(lab().report().find(std::string(lab::PEER_NET) + " via " + lab::ISP_GATEWAY + " (" + p.kernel_proto + ")"),
              std::string::npos)
        << lab().report();

    // Stopped: no routing daemon is left, and zebra took its route along.
    ASSERT_EQ(router({"service", "zebra", "stop"}).status, 0);
    for (const lab::Daemon &d : lab::router_daemons(sb()))
        for (const char *name : lab::ROUTING_DAEMONS) EXPECT_NE(d.name, name) << d.args;
    EXPECT_EQ(lab::route_of(sb(), "", lab::PEER_NET), "");

    ASSERT_EQ(lab::stop_routing_peer(sb(), p), "");
    sb().seed(lab::GATEWAY_SETTINGS);
    ASSERT_EQ(router({"service", "firewall", "start"}).status, 0);
}

INSTANTIATE_TEST_SUITE_P(Protocols, LabRouting, ::testing::ValuesIn(lab::ROUTING_PROTOCOLS),
                         [](const ::testing::TestParamInfo<const lab::RoutingProtocol *> &info) {
                             return std::string(info.param->name);
                         });

}  // namespace
