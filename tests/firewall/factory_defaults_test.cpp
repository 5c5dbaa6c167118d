// A factory-fresh router: its settings come from the shipped defaults alone
// (the reset of a first boot on an Avila board, WAN port ixp1), then the DHCP
// lease that the defaults' WAN type asks for. The rule file it builds opens
// nothing to the WAN beyond what those defaults ask for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/firewall/fw_sandbox.h"

namespace {

using namespace fw_test;

// Whether an INPUT or FORWARD rule (or a rule of a chain they jump to)
// accepts traffic arriving on wan for the router or the LAN: its target
// accepts, it names no other incoming interface, and it does not send the
// traffic out on wan again.
bool accepts_from(const std::string &rule, const std::string &wan) {
    if (rule.rfind("-A OUTPUT ", 0) == 0 || rule.find(" -o " + wan + " ") != std::string::npos)
        return false;
    bool accepts = rule.ends_with(" -j ACCEPT") || rule.ends_with(" -j logaccept");
    size_t in = rule.find(" -i ");
    return accepts && (in == std::string::npos || rule.compare(in + 4, wan.size() + 1, wan + " ") == 0);
}

TEST(FactoryFirewall, NothingOpenToTheWanBeyondWhatTheDefaultsAskFor) {
    harness::Sandbox sb;
    ASSERT_EQ(sb.sh("mkdir -p /run/netns && ip netns add isp && ip link add ixp1 type veth peer name wan0 netns isp && "
                    "ip link add br0 type bridge && ip link set ixp1 up && ip link set br0 up")
                  .status,
              0);
    install_iptables(sb);
    shim_firmware_commands(sb);
    sb.board({{"brand", "11023"}, {"name", "Gateworks Avila GW2355"}});
    harness::RunResult r = sb.run({"service", "restore_defaults", "start"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(sb.run({"nvram", "get", "wan_ifname"}).out, "ixp1\n") << "not the board's factory WAN port";
    // What the DHCP client's bound handler stores for a lease.
    sb.seed({{"wan_ipaddr", "10.0.0.2"}, {"wan_netmask", "255.255.255.0"}, {"wan_gateway", "10.0.0.1"},
             {"wan_iface", "ixp1"}, {"wanup", "1"}});
    r = start_firewall(sb);
    ASSERT_EQ(r.status, 0) << r.err;
    expect_loaded(sb);

    std::vector<std::string> open;
    for (const std::string &rule : table_rules(rule_file(sb), "filter"))
        if (accepts_from(rule, "ixp1")) open.push_back(rule);
    EXPECT_EQ(open, (std::vector<std::string>{
                        "-A INPUT -m state --state RELATED,ESTABLISHED -j ACCEPT",
                        "-A INPUT -i ixp1 -p udp --sport 67 --dport 68 -j ACCEPT",  // the DHCP client's replies
                        "-A FORWARD -m state --state RELATED,ESTABLISHED -j ACCEPT",
                    }))
        << rule_file(sb);
}

}  // namespace
