// The stops of the PPP link types end their daemons, remove the link file and
// the route to their tunnel server, and leave the rest; the PPP kernel
// modules load and unload in their order. This kernel runs no PPP: pppd,
// pptp, xl2tpd and listen are fake daemons under the real names.
#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "tests/harness/module_files.h"
#include "tests/wan/wan_test_support.h"

namespace {

using namespace wan_test;
using Args = std::vector<std::string>;

constexpr const char *PPTP_SERVER = "203.0.113.7";
constexpr const char *L2TP_SERVER = "203.0.113.9";
const char *const LINK_DAEMONS[] = {"pppd", "pptp", "xl2tpd", "listen"};

struct LinkStop {
    std::string row;
    std::vector<std::string> ended;  // the daemons the stop ends
    std::string server;              // whose route goes with the link ("" none)
};

std::string route_to(const Sandbox &sb, const std::string &dst) { return out(sb, "ip -4 route show " + dst); }

TEST(LinkStops, EachStopEndsItsDaemonsAndItsServerRoute) {
    const LinkStop cases[] = {
        {"pppoe", {"pppd"}, ""},
        {"pppoe_dual", {"pppd"}, ""},
        {"3g", {"pppd"}, ""},
        {"pptp", {"pppd", "pptp", "listen"}, PPTP_SERVER},
        {"l2tp", {"pppd", "xl2tpd", "listen"}, L2TP_SERVER},
    };
    for (const LinkStop &c : cases) {
        SCOPED_TRACE(c.row);
        Sandbox sb;
        make_wan_port(sb);
        auto r = sb.sh(std::string("ip addr add 10.9.0.7/24 dev wan0 && ip link set wan0 up && ") +
                       "ip route add " + PPTP_SERVER + " via 10.9.0.1 dev wan0 && ip route add " + L2TP_SERVER +
                       " via 10.9.0.1 dev wan0");
        ASSERT_EQ(r.status, 0) << r.err;
        Settings s = base_settings("dhcp");
        s["pptp_server_ip"] = PPTP_SERVER;
        s["l2tp_server_ip"] = L2TP_SERVER;
        sb.seed(s);
        sb.write("/tmp/ppp/link", "ppp0");
        std::map<std::string, pid_t> pids;
        for (const char *name : LINK_DAEMONS) pids[name] = sb.fake_daemon(name);

        ASSERT_EQ(sb.run({"service", c.row, "stop"}).status, 0);
        for (const char *name : LINK_DAEMONS) {
            bool ends = std::find(c.ended.begin(), c.ended.end(), name) != c.ended.end();
            EXPECT_EQ(sb.signals(name), ends ? std::vector<int>{SIGTERM} : std::vector<int>{}) << name;
            EXPECT_TRUE(Sandbox::wait_until([&] { return sb.alive(pids[name]) != ends; })) << name;
        }
        EXPECT_FALSE(sb.exists("/tmp/ppp/link"));
        for (const char *server : {PPTP_SERVER, L2TP_SERVER})
            EXPECT_EQ(route_to(sb, server).empty(), c.server == server) << server << ": " << route_to(sb, server);
    }
}

// Over VDSL the PPPoE link runs on the Internet VLAN, which goes with it.
TEST(LinkStops, PppoeStopOverVdslRemovesTheVlan) {
    Sandbox sb;
    ASSERT_EQ(sb.sh("ip link add wan0.0007 type veth peer name vdsl7 && ip link set wan0.0007 up").status, 0);
    sb.shim("vconfig");
    sb.seed({{"wan_vdsl", "1"}, {"wan_iface", "wan0.0007"}});
    pid_t pppd = sb.fake_daemon("pppd");
    ASSERT_EQ(sb.run({"service", "pppoe", "stop"}).status, 0);
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(pppd); }));
    const std::string link = out(sb, "ip -o link show wan0.0007");
    EXPECT_EQ(link.find(",UP"), std::string::npos) << link;
    EXPECT_EQ(sb.calls("vconfig"), (std::vector<Args>{{"rem", "wan0.0007"}}));
}

TEST(PppModules, LoadAndUnloadInTheirOrder) {
    const std::vector<std::string> load = {"zlib_inflate", "zlib_deflate", "slhc",     "crc-ccitt", "ppp_generic",
                                           "bsd_comp",     "ppp_deflate",  "ppp_async", "ppp_synctty", "ppp_mppe",
                                           "pppox",        "pppoe"};
    Sandbox sb;
    sb.shim("insmod");
    sb.shim("rmmod");
    harness::loaded_modules(sb, {});
    harness::fixture_modules(sb, load);
    ASSERT_EQ(sb.run({"service", "pppmodules", "start"}).status, 0);
    EXPECT_EQ(harness::inserted(sb), load);

    // Of the loaded ones, the stop unloads the PPP modules, users first.
    harness::loaded_modules(sb, {"zlib_inflate", "slhc", "crc_ccitt", "ppp_generic", "ppp_async", "pppox", "pppoe"});
    ASSERT_EQ(sb.run({"service", "pppmodules", "stop"}).status, 0);
    EXPECT_EQ(sb.calls("rmmod"),
              (std::vector<Args>{{"pppoe"}, {"pppox"}, {"ppp_async"}, {"ppp_generic"}, {"slhc"}, {"crc-ccitt"}}));
}

}  // namespace
