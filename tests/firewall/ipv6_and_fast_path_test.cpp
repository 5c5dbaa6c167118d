// The IPv6 rule set as the kernel holds it after a start, and the fast-path
// service's module loads and messages.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/firewall/fw_sandbox.h"

namespace {

using namespace fw_test;

// ip6tables-save without its comment lines.
std::string ip6_rules(const harness::Sandbox &sb, const std::string &table) {
    harness::RunResult r = sb.run({"ip6tables-save", "-t", table});
    EXPECT_EQ(r.status, 0) << r.err;
    // The comment lines carry the time of the save, which would differ from the stored rule files
    // on each run.
    std::string out;
    for (const std::string &line : lines_of(r.out))
        if (line.rfind("#", 0) != 0) out += line + "\n";
    return out;
}

Settings ipv6_gateway() {
    // sshd_wanport 2222 differs from the sshd_port 22 of gateway_settings, so the port in a rule
    // shows which setting it came from. The brute-force test below expects 22.
    return with(gateway_settings(), {{"ipv6_enable", "1"},
                                     {"remote_mgt_ssh", "1"},
                                     {"sshd_enable", "1"},
                                     {"sshd_wanport", "2222"},
                                     {"filter_invalid", "1"},
                                     {"ipv6_typ", "ipv6in4"},
                                     {"ipv6_tun_end_ipv4", "10.0.0.9"},
                                     {"eth2_bridged", "0"}});
}

TEST(Ipv6Rules, KernelHoldsTheWholeSet) {
    harness::Sandbox sb;
    // Bridges serve as the interfaces because one can be made alone, without a peer or hardware.
    ASSERT_EQ(sb.sh("ip link add br0 type bridge && ip link add eth1 type bridge && ip link add eth2 type bridge").status, 0);
    prepare(sb, ipv6_gateway());
    ASSERT_EQ(start_firewall(sb).status, 0);
    expect_same_lines(ip6_rules(sb, "filter"), source_file("tests/firewall/data/ipv6_gateway.rules"), "ip6tables filter");
    // Rebuilt from scratch: a second start leaves the same set.
    ASSERT_EQ(start_firewall(sb).status, 0);
    expect_same_lines(ip6_rules(sb, "filter"), source_file("tests/firewall/data/ipv6_gateway.rules"), "second start");
    // Read after two starts, so a rule that the second start appended again would show up here as
    // a second entry.
    std::vector<std::string> mss = table_rules(ip6_rules(sb, "mangle"), "mangle");
    EXPECT_EQ(mss, std::vector<std::string>{"-A FORWARD -p tcp -m tcp --tcp-flags SYN,RST SYN -j TCPMSS --clamp-mss-to-pmtu"});
    // The tunnel end may ping the router over IPv4.
    std::vector<std::string> input = table_rules(iptables_save(sb, "filter"), "filter");
    // Fatal, because the indexed reads below would run past the end of a shorter list.
    ASSERT_GE(input.size(), 2u);
    // table_rules keeps the saved order, so indexes 0 and 1 also pin both accepts to the head of
    // the list, before any rule that could drop the tunnel's packets.
    EXPECT_EQ(input[0], "-A INPUT -s 10.0.0.9/32 -p icmp -j ACCEPT");
    EXPECT_EQ(input[1], "-A INPUT -p ipv6 -j ACCEPT");
}

// From the WAN link only DHCPv6 replies (and OSPFv3 while ospf6d runs) of
// what link-local sources send; the word must stand whole in wk_mode.
TEST(Ipv6Rules, WanLinkLocalSourcesReachOnlyTheirServices) {
    const char *ospf3 = "-A INPUT -s fe80::/10 -i eth1 -p ospf -j ACCEPT";
    // "ospf ospf6" holds the word between separators and opens the rule. "ospf6x" holds it only as
    // part of a longer word, so a plain substring search would wrongly match it.
    for (const auto &[mode, opened] : std::vector<std::pair<const char *, bool>>{
             {"gateway", false}, {"ospf ospf6", true}, {"ospf6", true}, {"ospf6x", false}}) {
        harness::Sandbox sb;
        ASSERT_EQ(sb.sh("ip link add br0 type bridge && ip link add eth1 type bridge").status, 0);
        prepare(sb, with(gateway_settings(), {{"ipv6_enable", "1"}, {"wk_mode", mode}}));
        ASSERT_EQ(start_firewall(sb).status, 0);
        const std::string rules = ip6_rules(sb, "filter");
        // Link-local sources on interfaces other than the WAN are accepted without a port or
        // protocol match. The line break in the searched text makes sure the rule ends there.
        EXPECT_NE(rules.find("-A INPUT -s fe80::/10 ! -i eth1 -j ACCEPT\n"), std::string::npos) << mode << rules;
        EXPECT_NE(rules.find("-A INPUT -s fe80::/10 -i eth1 -p udp -m udp --dport 546 -j ACCEPT\n"), std::string::npos)
            << mode << rules;
        // Comparing the search result with opened checks presence and absence with one line.
        EXPECT_EQ(rules.find(ospf3) != std::string::npos, opened) << mode << rules;
    }
}

TEST(Ipv6Rules, DisabledRunsNoIp6tables) {
    harness::Sandbox sb;
    prepare(sb, gateway_settings());
    // calls() lists the runs of a shimmed command, so two empty lists show that neither tool was
    // started, which an empty rule set alone would not prove.
    sb.shim("ip6tables");
    sb.shim("ip6tables-restore");
    ASSERT_EQ(start_firewall(sb).status, 0);
    EXPECT_TRUE(sb.calls("ip6tables").empty());
    EXPECT_TRUE(sb.calls("ip6tables-restore").empty());
}

TEST(Ipv6Rules, HostileSshPortOpensNothing) {
    harness::Sandbox sb;
    ASSERT_EQ(sb.sh("ip link add br0 type bridge && ip link add eth1 type bridge").status, 0);
    // The value begins with a valid port, then adds rule options and a second shell command.
    // Neither the leading 22 nor the rest may take effect.
    prepare(sb, with(ipv6_gateway(), {{"sshd_port", "22 -j ACCEPT; ip6tables -P INPUT ACCEPT"}}));
    ASSERT_EQ(start_firewall(sb).status, 0);
    std::string rules = ip6_rules(sb, "filter");
    // The policy is still DROP, so the command after the semicolon did not change it.
    EXPECT_NE(rules.find(":INPUT DROP"), std::string::npos) << rules;
    // "--dport 22" is also the beginning of "--dport 2222", so this rules out an accept for either
    // SSH port.
    EXPECT_EQ(rules.find("--dport 22"), std::string::npos) << rules;
}

// With the limit on, the SSH accept over IPv6 goes through the brute-force
// chain first, as over IPv4.
TEST(Ipv6Rules, RemoteSshIsBruteForceLimited) {
    harness::Sandbox sb;
    ASSERT_EQ(sb.sh("ip link add br0 type bridge && ip link add eth1 type bridge").status, 0);
    prepare(sb, with(ipv6_gateway(), {{"limit_ssh", "1"}}));
    ASSERT_EQ(start_firewall(sb).status, 0);
    const std::vector<std::string> rules = table_rules(ip6_rules(sb, "filter"), "filter");
    // The first rule records the source and has no target, so the packet moves on. With 1 to 3
    // hits in 60 seconds the negated second rule matches and returns to INPUT. From the fourth hit
    // it no longer matches, the limit rule lets about one a minute return, and the rest are
    // dropped.
    const std::vector<std::string> chain = {
        "-A logbrute -m recent --set --name BRUTEFORCE6 --mask ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff --rsource",
        "-A logbrute -m recent ! --update --seconds 60 --hitcount 4 --name BRUTEFORCE6 --mask "
        "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff --rsource -j RETURN",
        "-A logbrute -m limit --limit 1/min --limit-burst 1 -j RETURN",
        "-A logbrute -j DROP",
    };
    for (const std::string &rule : chain)
        EXPECT_NE(std::find(rules.begin(), rules.end(), rule), rules.end()) << rule << "\n" << ip6_rules(sb, "filter");
    // Gives a rule's position, or rules.size() when it is not in the list.
    auto at = [&](const std::string &rule) { return std::find(rules.begin(), rules.end(), rule) - rules.begin(); };
    const std::string jump = "-A INPUT -i eth1 -p tcp -m tcp --dport 22 -j logbrute";
    const std::string accept = "-A INPUT -i eth1 -p tcp -m tcp --dport 22 -j ACCEPT";
    // A position below the size means that the jump exists. The cast keeps the comparison signed,
    // like the iterator difference.
    ASSERT_LT(at(jump), static_cast<long>(rules.size())) << ip6_rules(sb, "filter");
    // A RETURN from logbrute resumes after the jump, so the accept must stand later. Placed
    // earlier, it would match first and the limit would never be reached.
    EXPECT_LT(at(jump), at(accept));
}

// sfe value -> modules loaded by file (in order), direct insmod calls, and the log line.
struct FastPathCase {
    const char *sfe;
    std::vector<std::string> loads;  // basenames of the module files insmod got
    const char *message;             // "" for none
};

class FastPath : public ::testing::TestWithParam<FastPathCase> {};

TEST_P(FastPath, LoadsTheChosenAccelerator) {
    const FastPathCase &c = GetParam();
    harness::Sandbox sb;
    std::string release = sb.run({"uname", "-r"}).out;
    // uname ends its output with a line break, which must not get into the module path.
    release.pop_back();
    // Empty files are enough: insmod is shimmed below, so their content is not loaded and only
    // their paths matter.
    for (const char *m : {"shortcut-fe", "shortcut-fe-ipv6", "fast-classifier", "hyfi-bridging"})
        sb.write("/lib/modules/" + release + "/extra/" + m + ".ko", "");
    for (const char *cmd : {"insmod", "rmmod", "modprobe"}) sb.shim(cmd);
    sb.seed({{"sfe", c.sfe}});
    ASSERT_EQ(sb.run({"service", "sfe", "start"}).status, 0);
    std::vector<std::string> loads;
    for (const auto &call : sb.calls("insmod")) {
        // Cuts the folder off, so ".../extra/shortcut-fe.ko" becomes "shortcut-fe.ko". For a name
        // without a slash, npos + 1 wraps to 0 and the whole name is kept. Parameters are joined
        // on after it, as in "ecm front_end_selection=1".
        std::string what = call[0].substr(call[0].rfind('/') + 1);
        for (size_t i = 1; i < call.size(); ++i) what += " " + call[i];
        loads.push_back(what);
    }
    EXPECT_EQ(loads, c.loads);
    // For a case without a message, no accelerator at all may report a start, whatever its wording
    // before "successfully started".
    bool any_log = false;
    for (const std::string &line : sb.log_lines()) any_log |= line.find("successfully started") != std::string::npos;
    if (*c.message) EXPECT_TRUE(sb.logged(c.message)) << c.sfe;
    else EXPECT_FALSE(any_log) << c.sfe;
}

// Value 2 expects a message but no insmod call, so the two are checked separately. Values 3 and 5
// load the same modules and differ only in front_end_selection, 1 against 4. The last argument
// names the tests: "1" gives sfe_1, and the empty value gives sfe_absent.
INSTANTIATE_TEST_SUITE_P(
    Values, FastPath,
    ::testing::Values(
        FastPathCase{"0", {}, ""}, FastPathCase{"", {}, ""},
        FastPathCase{"1", {"shortcut-fe.ko", "shortcut-fe-ipv6.ko", "fast-classifier.ko"},
                     "sfe: shortcut (SFE) forwarding engine successfully started"},
        FastPathCase{"2", {}, "ctf: fast path (CTF) forwarding successfully started"},
        FastPathCase{"3", {"qca-nss-sfe", "hyfi-bridging.ko", "ecm front_end_selection=1"},
                     "ecm-nss: Enhanced Connection Manager (ECM) forwarding engine successfully started"},
        FastPathCase{"5", {"qca-nss-sfe", "hyfi-bridging.ko", "ecm front_end_selection=4"},
                     "ecm-nss: Enhanced Connection Manager (ECM+NSS-SFE) forwarding engine successfully started"}),
    [](const auto &info) { return std::string("sfe_") + (*info.param.sfe ? info.param.sfe : "absent"); });

// The connection manager's front ends are stopped through its debug files
// (given here on a file system of their own), whichever accelerator is chosen.
TEST(FastPathOff, StopsTheConnectionManagerFrontEnds) {
    harness::Sandbox sb;
    const std::vector<std::string> files = {"/sys/kernel/debug/ecm/front_end_ipv4_stop",
                                            "/sys/kernel/debug/ecm/front_end_ipv6_stop",
                                            "/sys/kernel/debug/ecm/ecm_db/defunct_all"};
    // The kernel's debug file system does not let user programs create files, so a tmpfs goes over
    // it. The mount must come before the folder and the files, or it would hide them.
    ASSERT_EQ(sb.sh("mount -t tmpfs none /sys/kernel/debug && mkdir -p /sys/kernel/debug/ecm/ecm_db").status, 0);
    // Starting from "0" shows that a later "1" was written by the service.
    for (const std::string &f : files) sb.write(f, "0");
    sb.seed({{"sfe", "0"}});
    ASSERT_EQ(sb.run({"service", "sfe", "start"}).status, 0);
    // Only the first character counts, so "1" passes with or without a line break after it. A
    // missing file gives "(" and fails.
    for (const std::string &f : files) EXPECT_EQ(sb.read(f).value_or("(none)").substr(0, 1), "1") << f;
}

TEST(FastPathStop, AlwaysSaysStopped) {
    harness::Sandbox sb;
    // Nothing is seeded or started before this, so the stop must succeed and log its message even
    // with no accelerator running.
    ASSERT_EQ(sb.run({"service", "sfe", "stop"}).status, 0);
    EXPECT_TRUE(sb.logged("sfe: shortcut forwarding engine successfully stopped"));
}

}  // namespace
