// The programs a firewall start runs: one loader per address family, the
// extension probes only when the kernel's modules changed, and no program at
// all to empty the connection-tracking table.
#include <gtest/gtest.h>

#include "tests/firewall/fw_sandbox.h"

namespace {

using namespace fw_test;
using Calls = std::vector<std::vector<std::string>>;

size_t probes(const harness::Sandbox &sb) {
    size_t n = 0;
    for (const auto &call : sb.calls("iptables-restore")) n += !call.empty() && call[0] == "--test";
    return n;
}

TEST(StartPrograms, AStartAfterTheFirstRunsOneLoaderPerFamily) {
    harness::Sandbox sb;
    create_links(sb, "ipv6_gateway");
    prepare(sb, case_settings("ipv6_gateway"));
    for (const char *tool : {"iptables-restore", "ip6tables-restore", "ip6tables"}) sb.shim(tool, {.run_real = true});
    sb.shim("cat");
    ASSERT_EQ(start_firewall(sb).status, 0);
    EXPECT_EQ(probes(sb), 5u) << "the first start probes every extension";
    const size_t first_loads = sb.calls("iptables-restore").size();
    ASSERT_EQ(start_firewall(sb).status, 0);
    const Calls loads = sb.calls("iptables-restore");
    EXPECT_EQ(Calls(loads.begin() + static_cast<long>(first_loads), loads.end()), (Calls{{"/tmp/.ipt"}}));
    EXPECT_EQ(sb.calls("ip6tables-restore"), (Calls{{"/tmp/.ipt6"}, {"/tmp/.ipt6"}}));
    EXPECT_EQ(sb.calls("ip6tables"), Calls{});
    EXPECT_EQ(sb.calls("cat"), Calls{}) << "the flush files are read by the start itself";
    EXPECT_FALSE(sb.logged("rejected"));
}

// A module that comes or goes may change what the loader accepts: the next
// start probes again, and the kept answer builds the same file as a probe.
TEST(StartPrograms, ProbesAgainWhenTheKernelModulesChange) {
    harness::Sandbox sb;
    create_links(sb, "gateway_full");
    prepare(sb, case_settings("gateway_full"));
    sb.shim("iptables-restore", {.run_real = true});
    struct Step {
        const char *before;  // what changes before the start ("" nothing)
        size_t probes;       // probes of all starts so far
    };
    const Step steps[] = {
        {"", 5},
        {"", 5},
        {"mount -t tmpfs none /sys/module", 10},  // every module gone
        {"", 10},
        {"mkdir /sys/module/xt_webstr", 15},  // one loaded
        {"", 15},
    };
    std::string first_file;
    for (const Step &step : steps) {
        SCOPED_TRACE(std::string("after \"") + step.before + "\"");
        if (*step.before) {
            ASSERT_EQ(sb.sh(step.before).status, 0);
        }
        ASSERT_EQ(start_firewall(sb).status, 0);
        EXPECT_EQ(probes(sb), step.probes);
        if (first_file.empty()) first_file = rule_file(sb);
        EXPECT_EQ(rule_file(sb), first_file);
    }
    expect_loaded(sb);
}

}  // namespace
