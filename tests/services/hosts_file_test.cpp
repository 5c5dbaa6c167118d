// "/tmp/hosts": rebuilt with the router's own names whenever a static lease
// is written, each static lease's name added once.
#include <gtest/gtest.h>

#include <string>

#include "tests/services/dns_sandbox.h"
#include "tests/harness/sandbox.h"

namespace {

using dns_test::lan_settings;
using dns_test::Settings;
using dns_test::with;

// The settings hold only what differs from the common LAN setup with its one lease; the test lays
// them over it.
struct HostsCase {
    const char *name;
    Settings settings;
    const char *hosts;  // the whole expected file
};
void PrintTo(const HostsCase &c, std::ostream *os) { *os << c.name; }


// The fields are divided by "=", and leases in a list by a blank. The last field may be empty, as
// in the second lease of the last case.
const char *const PRINTER = "00:11:22:33:44:55=printer=192.168.1.20=60";

const HostsCase CASES[] = {
    {"router_name_with_and_without_domain",
     {},
     "127.0.0.1\tlocalhost\n192.168.1.1\tvelmar\n192.168.1.1\tvelmar.home.lan\n192.168.1.20\tprinter.home.lan\n"},
    {"wan_hostname_wins_over_router_name",
     {{"wan_hostname", "gw"}},
     "127.0.0.1\tlocalhost\n192.168.1.1\tgw\n192.168.1.1\tgw.home.lan\n192.168.1.20\tprinter.home.lan\n"},
    {"no_domain_lists_each_name_once",
     {{"lan_domain", ""}},
     "127.0.0.1\tlocalhost\n192.168.1.1\tvelmar\n192.168.1.20\tprinter\n"},
    {"no_router_names_only_localhost_and_leases",
     {{"router_name", ""}},
     "127.0.0.1\tlocalhost\n192.168.1.20\tprinter.home.lan\n"},
    {"hostile_router_name_adds_no_line",
     {{"router_name", "evil\n203.0.113.9\tbank.example"}},
     "127.0.0.1\tlocalhost\n192.168.1.20\tprinter.home.lan\n"},
    {"hostile_domain_is_left_off",
     {{"lan_domain", "lan\n203.0.113.9 bank.example"}},
     "127.0.0.1\tlocalhost\n192.168.1.1\tvelmar\n192.168.1.20\tprinter\n"},
    {"same_name_twice_is_listed_once",
     {{"static_leasenum", "2"}, {"static_leases", std::string(PRINTER) + " 00:11:22:33:44:66=printer=192.168.1.21="}},
     "127.0.0.1\tlocalhost\n192.168.1.1\tvelmar\n192.168.1.1\tvelmar.home.lan\n192.168.1.20\tprinter.home.lan\n"},
};

class HostsFile : public ::testing::TestWithParam<HostsCase> {};

TEST_P(HostsFile, IsRebuiltWithTheRoutersNamesAndTheLeases) {
    const HostsCase &c = GetParam();
    harness::Sandbox sb;
    sb.shim("dnsmasq");
    // A stale file from an earlier start is replaced, not appended to.
    sb.write("/tmp/hosts", "10.9.9.9\tstale\n");
    // The case's settings go on last, so its static_leasenum of 2 replaces the 1 given here.
    sb.seed(with(with(lan_settings(), {{"static_leasenum", "1"}, {"static_leases", PRINTER}}), c.settings));
    harness::RunResult r = sb.run({"service", "dnsmasq", "start"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The fallback text equals no expected file, so a missing file fails and is named in the
    // message.
    EXPECT_EQ(sb.read("/tmp/hosts").value_or("(missing)"), c.hosts);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostsFile, ::testing::ValuesIn(CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// The counterpart to the stale file above: without a static lease nothing triggers the rebuild,
// and the entry already there must survive the start.
TEST(HostsFileKept, NoStaticLeaseLeavesTheFileAlone) {
    harness::Sandbox sb;
    sb.shim("dnsmasq");
    sb.write("/tmp/hosts", "127.0.0.1\tlocalhost\n192.168.1.1\tfromlan\n");
    sb.seed(lan_settings());
    ASSERT_EQ(sb.run({"service", "dnsmasq", "start"}).status, 0);
    EXPECT_EQ(sb.read("/tmp/hosts").value_or(""), "127.0.0.1\tlocalhost\n192.168.1.1\tfromlan\n");
}

}  // namespace
