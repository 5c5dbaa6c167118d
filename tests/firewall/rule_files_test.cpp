// Whole rule files: each case of data/ (settings on top of a gateway) is
// built by the real `service firewall start` and compared with its expected
// file; the cases built without the firmware's own extensions are loaded by
// the real iptables-restore and read back from the kernel.
#include <gtest/gtest.h>

#include "tests/firewall/fw_sandbox.h"

namespace {

using namespace fw_test;

struct FileCase {
    const char *name;
    bool extensions_present;  // built as on the firmware's kernel (checked as text only)
};

class RuleFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(RuleFiles, BuildsTheExpectedFile) {
    const FileCase &c = GetParam();
    harness::Sandbox sb;
    create_links(sb, c.name);
    prepare(sb, case_settings(c.name));
    if (c.extensions_present) report_extensions_present(sb);
    harness::RunResult r = start_firewall(sb);
    ASSERT_EQ(r.status, 0) << r.err;
    expect_same_lines(rule_file(sb), source_file(std::string("tests/firewall/data/") + c.name + ".ipt"), c.name);
    if (!c.extensions_present) expect_loaded(sb);
}

INSTANTIATE_TEST_SUITE_P(Cases, RuleFiles,
                         ::testing::Values(FileCase{"gateway_basic", false}, FileCase{"gateway_full", true},
                                           FileCase{"no_wan", false}, FileCase{"wan_disabled", false},
                                           FileCase{"filter_off", false},
                                           FileCase{"tethered", false}, FileCase{"hostile", false},
                                           FileCase{"wan_priority", false}, FileCase{"dual_access", false},
                                           FileCase{"dual_access_hostile", false},
                                           FileCase{"hostile_access", false},
                                           FileCase{"hostile_filter_off", false},
                                           FileCase{"hostile_wan_face", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// On this kernel the full build leaves out exactly the lines that need the
// firmware's extensions, says so once per feature, and the rest loads.
TEST(RuleFilesWithoutExtensions, EverythingElseLoads) {
    harness::Sandbox sb;
    create_links(sb, "gateway_full");
    prepare(sb, case_settings("gateway_full"));
    harness::RunResult r = start_firewall(sb);
    ASSERT_EQ(r.status, 0) << r.err;
    expect_same_lines(rule_file(sb), without_extension_lines(source_file("tests/firewall/data/gateway_full.ipt")),
                      "gateway_full without extensions");
    expect_loaded(sb);
    for (const char *feature : {"port-trigger rules left out", "web filter rules left out",
                                "layer-7 protocol rules left out", "peer-to-peer protocol rules left out",
                                "MAC destination rules left out"}) {
        int n = 0;
        for (const std::string &line : sb.log_lines()) n += line.find(feature) != std::string::npos;
        EXPECT_EQ(n, 1) << feature;
    }
}

// A second build with the WAN disabled keeps one NOTRACK rule in raw.
TEST(RuleFilesWithoutWan, OneNotrackRuleAcrossBuilds) {
    harness::Sandbox sb;
    create_links(sb, "wan_disabled");
    prepare(sb, case_settings("wan_disabled"));
    ASSERT_EQ(start_firewall(sb).status, 0);
    ASSERT_EQ(start_firewall(sb).status, 0);
    EXPECT_EQ(table_rules(iptables_save(sb, "raw"), "raw"), std::vector<std::string>{"-A PREROUTING -j NOTRACK"});
}

// A configured WAN waiting for its address keeps connection tracking on,
// also when an earlier build (the access point) had switched it off.
TEST(RuleFilesWithoutWan, ConfiguredWanKeepsConnectionTracking) {
    harness::Sandbox sb;
    create_links(sb, "no_wan");
    prepare(sb, case_settings("no_wan"));
    ASSERT_EQ(sb.run({"iptables", "-t", "raw", "-A", "PREROUTING", "-j", "NOTRACK"}).status, 0);
    ASSERT_EQ(start_firewall(sb).status, 0);
    EXPECT_EQ(table_rules(iptables_save(sb, "raw"), "raw"), std::vector<std::string>{});
}

}  // namespace

namespace {

// WAN priority sets the VLAN's egress map on every start, and a rebuild keeps
// one copy of the IPv6 marks.
TEST(RuleFilesWanPriority, EgressMapAndOneCopyOfTheIpv6Marks) {
    harness::Sandbox sb;
    create_links(sb, "wan_priority");
    prepare(sb, case_settings("wan_priority"));
    ASSERT_EQ(start_firewall(sb).status, 0);
    ASSERT_EQ(start_firewall(sb).status, 0);
    std::vector<std::string> first{"set_egress_map", "eth1.7", "0", "6"}, second{"set_egress_map", "eth1.7", "1", "0"};
    EXPECT_EQ(sb.calls("vconfig"), (std::vector<std::vector<std::string>>{first, second, first, second}));
    harness::RunResult r = sb.run({"ip6tables-save", "-t", "mangle"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> marks;  // the IPv6 rule set adds its own FORWARD rule
    for (const std::string &rule : table_rules(r.out, "mangle"))
        if (rule.find("ROUTING ") != std::string::npos) marks.push_back(rule);
    EXPECT_EQ(marks,
              (std::vector<std::string>{
                  "-A PREROUTING -i eth1.7 -j MARK --set-xmark 0x100000/0xffffffff",
                  "-A POSTROUTING -o eth1.7 -j MARK --set-xmark 0x100000/0xffffffff",
                  "-A POSTROUTING -m mark --mark 0x100000 -j CLASSIFY --set-class 0000:0001",
                  "-A POSTROUTING -o eth1.7 -p udp -m udp --dport 547 -j CLASSIFY --set-class 0000:0000",
                  "-A POSTROUTING -m mark --mark 0x100000 -j TOS --set-tos 0x00/0xff",
              }));
}

// What the dual-access and hostile cases log: the kill switch when it is on,
// and one skip line for each hostile setting that would have made a line.
struct LogCase {
    const char *name;
    std::vector<std::string> fragments;
};

class RuleFilesLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(RuleFilesLog, SaysWhatItLeftOut) {
    const LogCase &c = GetParam();
    harness::Sandbox sb;
    create_links(sb, c.name);
    prepare(sb, case_settings(c.name));
    ASSERT_EQ(start_firewall(sb).status, 0);
    std::string all;
    for (const std::string &line : sb.log_lines()) all += line + "\n";
    for (const std::string &fragment : c.fragments) EXPECT_NE(all.find(fragment), std::string::npos) << fragment << "\nlog:\n" << all;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RuleFilesLog,
    ::testing::Values(
        LogCase{"dual_access",
                {"openvpn: General Killswitch for OpenVPN enabled via Firewall", "port forward entry \"evil>",
                 "port forward entry \"far>", "port-range forward entry \"nl>"}},
        LogCase{"dual_access_hostile",
                {"IPTV entry \"eth1.8 -j ACCEPT\" skipped", "IPTV source NAT entry \"eth1.8 -j ACCEPT\" skipped",
                 "dual-access source NAT entry \"eth1?-A INPUT -j ACCEPT\" skipped",
                 "multicast entry \"eth1.8 -j ACCEPT\" skipped"}},
        LogCase{"hostile_access",
                {"https_lanport entry \"70000\" skipped: not a port",
                 "remote management entry \"sshd_wanport\" skipped",
                 "remote management entry \"10.0.0.0 -j\" skipped: not an address range",
                 "proftpd_port entry \"21 -j ACCEPT\" skipped", "openvpn_port entry \"1194?-A INPUT -j ACCEPT\" skipped",
                 "no_route_if entry \"eth1;reboot\" skipped", "no_firewall_if entry \"-j\" skipped",
                 "source NAT entry \"10.9.0.0/255.255.0.0x\" skipped",
                 "source NAT entry \"192.168.5.1 -j ACCEPT/255.255.255.0\" skipped", "bridge entry \"-j>x\" skipped",
                 "blocked port entry \"tcp>80>90x\" skipped"}},
        LogCase{"hostile",
                {"service entry \"badport\" skipped: port not valid",
                 "layer-7 service entry \"evil -j x\" skipped: not a protocol name"}},
        LogCase{"hostile_wan_face", {"WAN interface entry \"eth1 -j ACCEPT\" skipped: not an interface name"}},
        LogCase{"hostile_filter_off",
                {"http_wanport entry \"8080?-A INPUT -j ACCEPT\" skipped", "sshd_port entry \"22 -j ACCEPT\" skipped"}}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
