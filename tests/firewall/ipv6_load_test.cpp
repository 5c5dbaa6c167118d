// The IPv6 set loaded in one step: for each case the kernel holds what the
// direct commands it replaces left there (data/<case>.ip6tables, replayed
// one by one with the real ip6tables), whether the loader takes the file or
// refuses it and the rules are applied one by one.
#include <gtest/gtest.h>

#include "firewall/ipv6_rule_set.h"
#include "tests/firewall/fw_sandbox.h"

namespace {

using namespace fw_test;

// What ip6tables-save shows of the filter and mangle tables, without comments
// and without the chains' counters (the interfaces send their own packets).
std::string ip6_tables(const harness::Sandbox &sb) {
    std::string out;
    for (const char *table : {"filter", "mangle"}) {
        harness::RunResult r = sb.run({"ip6tables-save", "-t", table});
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string &line : lines_of(r.out))
            if (line.rfind("#", 0) != 0) out += (line[0] == ':' ? line.substr(0, line.find(" [")) : line) + "\n";
    }
    return out;
}

// Back to a kernel without IPv6 rules, then the old commands of the case.
std::string replayed_commands(const harness::Sandbox &sb, const std::string &name) {
    harness::RunResult reset = sb.sh(
        "ip6tables -F && ip6tables -X && ip6tables -t mangle -F && ip6tables -t mangle -X && "
        "ip6tables -P INPUT ACCEPT && ip6tables -P FORWARD ACCEPT");
    EXPECT_EQ(reset.status, 0) << reset.err;
    EXPECT_EQ(ip6_tables(sb).find("-A "), std::string::npos) << "not reset:\n" << ip6_tables(sb);
    sb.write("/tmp/old_commands.sh", source_file("tests/firewall/data/" + name + ".ip6tables"));
    sb.sh("sh /tmp/old_commands.sh 2>/dev/null");  // the deletes of rules not there yet fail
    return ip6_tables(sb);
}

struct LoadCase {
    const char *name;
    bool loader_refuses;
};

class Ipv6Load : public ::testing::TestWithParam<LoadCase> {};

TEST_P(Ipv6Load, KernelHoldsWhatTheDirectCommandsLeft) {
    const LoadCase &c = GetParam();
    harness::Sandbox sb;
    create_links(sb, c.name);
    prepare(sb, case_settings(c.name));
    sb.shim("ip6tables", {.run_real = true});
    sb.shim("ip6tables-restore", c.loader_refuses ? harness::Shim{.status = 1} : harness::Shim{.run_real = true});
    ASSERT_EQ(start_firewall(sb).status, 0);
    std::string loaded = ip6_tables(sb);
    EXPECT_EQ(sb.calls("ip6tables-restore").size(), 1u);
    if (c.loader_refuses) {
        EXPECT_TRUE(sb.logged("ip6tables-restore rejected /tmp/.ipt6"));
        EXPECT_FALSE(sb.calls("ip6tables").empty());
    } else {
        EXPECT_EQ(sb.calls("ip6tables").size(), 0u) << "the set needs no single command";
        EXPECT_FALSE(sb.logged("ip6tables-restore rejected"));
    }
    expect_same_lines(loaded, replayed_commands(sb, c.name), std::string(c.name) + " as loaded");
}

INSTANTIATE_TEST_SUITE_P(Cases, Ipv6Load,
                         ::testing::Values(LoadCase{"ipv6_gateway", false}, LoadCase{"ipv6_logged", false},
                                           LoadCase{"ipv6_open", false}, LoadCase{"wan_priority", false},
                                           LoadCase{"ipv6_gateway", true}, LoadCase{"ipv6_logged", true},
                                           LoadCase{"wan_priority", true}),
                         [](const auto &info) {
                             return std::string(info.param.name) + (info.param.loader_refuses ? "_refused" : "");
                         });

// The file: log prefixes quoted so their blank stays inside the word, and a
// rule with a word no form carries left out alone (ip6tables refused an
// empty interface, so the kernel never had it).
TEST(Ipv6RestoreText, QuotesPrefixesAndLeavesOutWhatCannotBeWritten) {
    Ip6RuleSet set;
    set.filter_chains = {"logaccept"};
    set.filter = {{"-A", "logaccept", "-j", "LOG", "--log-prefix", "ACCEPT "},
                  {"-I", "INPUT", "-p", "udp", "--dport", "1194", "-i", "", "-j", "ACCEPT"},
                  {"-A", "INPUT", "-i", "br0\n-A INPUT", "-j", "ACCEPT"},
                  {"-A", "INPUT", "-i", "br0\"", "-j", "ACCEPT"},
                  {"-A", "INPUT", "-i", "lo", "-j", "ACCEPT"}};
    set.mangle = {{"-I", "POSTROUTING", "-o", "wwan0", "-j", "HL", "--hl-set", "65"}};
    EXPECT_EQ(ip6_restore_text(set),
              "*filter\n:INPUT DROP [0:0]\n:FORWARD DROP [0:0]\n:OUTPUT ACCEPT [0:0]\n:logaccept - [0:0]\n"
              "-A logaccept -j LOG --log-prefix \"ACCEPT \"\n"
              "-A INPUT -i lo -j ACCEPT\n"
              "COMMIT\n"
              "*mangle\n:PREROUTING ACCEPT [0:0]\n:INPUT ACCEPT [0:0]\n:FORWARD ACCEPT [0:0]\n:OUTPUT ACCEPT [0:0]\n"
              ":POSTROUTING ACCEPT [0:0]\n"
              "-I POSTROUTING -o wwan0 -j HL --hl-set 65\n"
              "COMMIT\n");
}

}  // namespace
