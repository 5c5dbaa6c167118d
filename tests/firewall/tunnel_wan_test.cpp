// A PPTP WAN's rules follow its link: while the tunnel is up they name the
// PPP interface, and once it has dropped (its address setting outlives the
// link) they name the physical port the tunnel runs over again.
#include <gtest/gtest.h>

#include <string>

#include "tests/firewall/fw_sandbox.h"

namespace {

using namespace fw_test;

std::string wan_rules(const std::string &rules, const std::string &ifname) {
    std::string found;
    for (const std::string &rule : table_rules(rules, "filter"))
        if (rule.find(" -i " + ifname + " ") != std::string::npos) found += rule + "\n";
    return found;
}

TEST(TunnelWanFirewall, StaleTunnelAddressDoesNotNameTheDroppedLink) {
    for (bool link_up : {true, false}) {
        SCOPED_TRACE(link_up ? "tunnel up" : "tunnel dropped");
        harness::Sandbox sb;
        ASSERT_EQ(sb.sh("ip link add br0 type bridge && ip link add eth1 type bridge && ip link add ppp0 type bridge")
                      .status,
                  0);
        prepare(sb, with(gateway_settings(), {{"wan_proto", "pptp"}, {"wan_ifname", "eth1"}, {"wan_iface", "eth1"},
                                              {"pptp_get_ip", "10.9.0.2"}, {"pppd_pppifname", "ppp0"},
                                              {"pptp_use_dhcp", "0"}}));
        if (link_up) sb.write("/tmp/ppp/link", "ppp0\n");
        ASSERT_EQ(start_firewall(sb).status, 0);
        expect_loaded(sb);
        std::string rules = rule_file(sb);
        const char *tunnel = "ppp0", *port = "eth1";
        EXPECT_NE(wan_rules(rules, link_up ? tunnel : port), "") << rules;
        if (!link_up) {
            EXPECT_EQ(wan_rules(rules, tunnel), "") << rules;
        }
    }
}

}  // namespace
