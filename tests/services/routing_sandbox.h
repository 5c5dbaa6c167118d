// What the routing tests share: a router with a LAN bridge and a WAN port in
// the sandbox, and the routing suite's own parser as the judge of the files.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/harness/host_command.h"
#include "tests/harness/sandbox.h"
#include "tests/harness/test_data.h"

namespace routing_test {

using harness::Settings;
using harness::with;

// br0 192.168.1.1/24 on the LAN, eth1 10.0.0.2/24 by DHCP on the WAN, and a
// routed port eth2 172.16.0.1/16.
inline Settings router_settings() {
    return {
        {"lan_ifname", "br0"},       {"lan_ipaddr", "192.168.1.1"},    {"lan_netmask", "255.255.255.0"},
        {"wan_proto", "dhcp"},       {"wan_ifname", "eth1"},           {"wan_ipaddr", "10.0.0.2"},
        {"wan_netmask", "255.255.255.0"}, {"eth2_bridged", "0"},       {"eth2_ipaddr", "172.16.0.1"},
        {"eth2_netmask", "255.255.0.0"},  {"dr_lan_tx", "2"},          {"dr_lan_rx", "2"},
        {"dr_wan_tx", "2"},          {"dr_wan_rx", "2"},               {"zebra_copt", "0"},
        {"zebra_log", "0"},          {"router_name", "velmar"},        {"ospfd_default_route", "0"},
        {"routing_bgp_as", "65001"}, {"routing_bgp_neighbor_ip", "10.0.0.1"}, {"routing_bgp_neighbor_as", "65002"},
    };
}

// The interfaces the settings name, as the kernel shows them.
inline void add_interfaces(const harness::Sandbox &sb) {
    harness::RunResult r = sb.sh("ip link add br0 type bridge && ip link add eth1 type veth peer name peer1 && "
                                 "ip link add eth2 type veth peer name peer2");
    ASSERT_EQ(r.status, 0) << r.err;
}

// Lines the firmware's daemons read and Debian's FRR build does not know;
// each is removed before the check, every other line must pass.
struct DropLine {
    const char *prefix;  // the line (leading blanks ignored) begins with it
    const char *reason;
};
inline const std::vector<DropLine> &frr_drop_list() {
    static const std::vector<DropLine> drops = {
        {"passive-interface ",
         "ospf6d: FRR marks a passive OSPFv3 link on the interface (ipv6 ospf6 passive); the firmware's ospf6d "
         "takes it in the router section"},
    };
    return drops;
}

// The file without the drop list's lines (only inside "router ospf6" for
// passive-interface: OSPFv2 keeps it).
inline std::string without_dropped(const std::string &text) {
    std::string out, section;
    for (const std::string &line : harness::lines_of(text)) {
        if (!line.empty() && line[0] != ' ') section = line;
        std::string bare = line.substr(line.find_first_not_of(' ') == std::string::npos ? line.size()
                                                                                           : line.find_first_not_of(' '));
        bool drop = false;
        for (const DropLine &d : frr_drop_list())
            drop = drop || (bare.rfind(d.prefix, 0) == 0 && section == "router ospf6");
        if (!drop) out += line + "\n";
    }
    return out;
}

// FRR's own reading of a file (vtysh's dry run knows every daemon's
// commands); it reports a bad line as "line N: % Unknown command" and may
// exit 0 for some, so the text is read too.
inline void expect_frr_accepts(const harness::Sandbox &sb, const std::string &path) {
    std::optional<std::string> text = sb.read(path);
    ASSERT_TRUE(text) << path << " missing";
    const std::string checked = sb.host_path("/.harness/frr-check.conf");
    {
        std::ofstream out(checked);
        out << without_dropped(*text);
    }
    harness::RunResult r = harness::run_host({"/usr/bin/vtysh", "-C", "-f", checked});
    std::string said = r.out + r.err;
    EXPECT_EQ(r.status, 0) << path << ": FRR refused:\n" << said << "\n--- file:\n" << *text;
    EXPECT_EQ(said.find("line "), std::string::npos) << path << ":\n" << said << "\n--- file:\n" << *text;
    EXPECT_EQ(said.find("% "), std::string::npos) << path << ":\n" << said << "\n--- file:\n" << *text;
}

}  // namespace routing_test
