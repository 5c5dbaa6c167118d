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
                                           FileCase{"no_wan", false}, FileCase{"filter_off", false},
                                           FileCase{"tethered", false}, FileCase{"hostile", false}),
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

// A second build without WAN address keeps one NOTRACK rule in raw.
TEST(RuleFilesWithoutWan, OneNotrackRuleAcrossBuilds) {
    harness::Sandbox sb;
    create_links(sb, "no_wan");
    prepare(sb, case_settings("no_wan"));
    ASSERT_EQ(start_firewall(sb).status, 0);
    ASSERT_EQ(start_firewall(sb).status, 0);
    EXPECT_EQ(table_rules(iptables_save(sb, "raw"), "raw"), std::vector<std::string>{"-A PREROUTING -j NOTRACK"});
}

}  // namespace
