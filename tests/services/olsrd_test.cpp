// Mesh routing: "/tmp/olsrd.conf" as a whole expected file (the daemon is not
// in Debian), the working-mode gate, the custom file, the link-quality
// variants, the smart gateway's IPv6 switch, and a reader of the file's
// blocks and quoted words that hostile settings must leave whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/harness/test_data.h"

namespace {

using harness::lines_of;
using harness::Settings;
using harness::source_file;
using harness::with;

constexpr const char *CONF = "/tmp/olsrd.conf";

// A complete, working setup; each test overrides only the keys it is about. An interface entry is
// a name and nine values joined by ">", entries are parted by a blank, and the second value ends
// up as HelloValidityTime.
Settings mesh() {
    return {{"wk_mode", "olsr"},
            {"lan_ipaddr", "10.1.2.3"},
            {"lan_netmask", "255.255.0.0"},
            {"olsrd_pollsize", "0.05"},
            {"olsrd_redundancy", "2"},
            {"olsrd_coverage", "7"},
            {"olsrd_smartgw", "0"},
            {"olsrd_lqfisheye", "1"},
            {"olsrd_lqaging", "0.05"},
            {"olsrd_hysteresis", "0"},
            {"olsrd_lqlevel", "2"},
            {"olsrd_interfaces", "br0>2.0>20.0>5.0>300.0>5.0>300.0>5.0>300.0>1.0 eth1>4>40>10>600>10>600>10>600>0.5"},
            {"olsrd_hna", "10.9.0.0 255.255.0.0"},
            {"ipv6_enable", "0"}};
}

// The shim has to stand in for the daemon before the service runs, or the start would not be
// recorded. The result goes back unchecked, so each caller asserts the status itself.
harness::RunResult start(const harness::Sandbox &sb, const Settings &settings) {
    sb.shim("olsrd");
    sb.seed(settings);
    return sb.run({"service", "olsrd", "start"});
}

TEST(Olsrd, GeneratedFileIsTheExpectedOneAndTheDaemonStarts) {
    harness::Sandbox sb;
    harness::RunResult r = start(sb, mesh());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sb.read(CONF).value_or("(missing)"), source_file("tests/services/data/routing/olsrd.conf"));
    ASSERT_EQ(sb.calls("olsrd").size(), 1u);
    // A recorded call holds the arguments without the program's name, so an empty one means the
    // daemon got no options. The size is asserted first because indexing an empty list would be
    // undefined.
    EXPECT_TRUE(sb.calls("olsrd")[0].empty());
    EXPECT_EQ(sb.setting("ipv6_enable"), "0");
}

TEST(Olsrd, OnlyTheWholeWordOlsrStartsIt) {
    // "olsr ospf" holds the word but is not equal to it, so a search for a substring or a prefix
    // would wrongly start the daemon. The service still ends with 0: a closed gate is no error.
    for (const char *mode : {"olsr ospf", "gateway", ""}) {
        harness::Sandbox sb;
        ASSERT_EQ(start(sb, with(mesh(), {{"wk_mode", mode}})).status, 0);
        EXPECT_FALSE(sb.exists(CONF)) << mode;
        EXPECT_TRUE(sb.calls("olsrd").empty()) << mode;
    }
}

TEST(Olsrd, CustomFileIsWrittenAsItStandsWithoutTheGatewaySwitch) {
    harness::Sandbox sb;
    // The text differs from what the settings would generate, so equality shows that nothing was
    // added before or after it.
    const std::string custom = "DebugLevel 1\nLoadPlugin \"olsrd_txtinfo.so\"\n{\n}\n";
    ASSERT_EQ(start(sb, with(mesh(), {{"olsrd_conf", custom}, {"olsrd_smartgw", "1"}})).status, 0);
    EXPECT_EQ(sb.read(CONF).value_or("(missing)"), custom);
    EXPECT_EQ(sb.calls("olsrd").size(), 1u);
    EXPECT_EQ(sb.setting("ipv6_enable"), "0");
}

TEST(Olsrd, HysteresisDecidesTheLinkQualityLevel) {
    struct Case {
        const char *hysteresis, *use, *level;
    };
    // "yes" is neither "1" nor "0" and shows that two separate tests are made: only "1" switches
    // hysteresis on, and only "0" lets olsrd_lqlevel (2 in the base settings) through. Any other
    // value gives level 0.
    for (const Case &c : {Case{"1", "UseHysteresis\tyes", "LinkQualityLevel\t0"},
                          Case{"0", "UseHysteresis\tno", "LinkQualityLevel\t2"},
                          Case{"yes", "UseHysteresis\tno", "LinkQualityLevel\t0"}}) {
        harness::Sandbox sb;
        ASSERT_EQ(start(sb, with(mesh(), {{"olsrd_hysteresis", c.hysteresis}})).status, 0);
        std::vector<std::string> lines = lines_of(sb.read(CONF).value_or(""));
        // Whole lines are compared, the tab included, and a count of 1 also fails on a directive
        // written twice.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.use), 1) << c.hysteresis;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.level), 1) << c.hysteresis;
    }
}

TEST(Olsrd, SmartGatewaySwitchesIpv6OnForThisRunOnly) {
    harness::Sandbox sb;
    ASSERT_EQ(start(sb, with(mesh(), {{"olsrd_smartgw", "1"}})).status, 0);
    std::string conf = sb.read(CONF).value_or("");
    // One search string for three lines checks their order and that nothing stands between them.
    EXPECT_NE(conf.find("SmartGateway yes\nSmartGatewayAllowNAT yes\nSmartGatewayUplink \"both\"\n"), std::string::npos)
        << conf;
    EXPECT_NE(conf.find("RtTable auto\n"), std::string::npos);
    EXPECT_EQ(conf.find("SmartGateway no"), std::string::npos);
    EXPECT_EQ(sb.setting("ipv6_enable"), "1");
    EXPECT_TRUE(sb.logged("successfully started")) << "IPv6 was not started";
}

TEST(Olsrd, EmptyListsGiveNoInterfaceAndNoHnaBlock) {
    harness::Sandbox sb;
    ASSERT_EQ(start(sb, with(mesh(), {{"olsrd_interfaces", ""}, {"olsrd_hna", ""}})).status, 0);
    std::string conf = sb.read(CONF).value_or("");
    // The bare word is searched, so not even a block with an empty name may be left.
    EXPECT_EQ(conf.find("Interface"), std::string::npos) << conf;
    EXPECT_EQ(conf.find("Hna4"), std::string::npos) << conf;
}

// The daemon's grammar as far as it matters here: blocks opened by a line
// "{" (or "Hna4{") and closed by "}", quoted words paired on each line. What
// a setting could add is counted: plug-ins, blocks, top-level directives.
struct Structure {
    // Starts true and can only fall: a later line never makes up for an earlier fault.
    bool whole = true;
    int plugins = 0, blocks = 0;
    std::vector<std::string> top_level;
};

// Walks the text once, keeping the block depth. For "}" followed by "{" the depth goes to -1 and
// back to 0, yet whole stays false because the first brace closed nothing.
Structure read_structure(const std::string &text) {
    Structure s;
    int depth = 0;
    for (const std::string &line : lines_of(text)) {
        if (std::count(line.begin(), line.end(), '"') % 2 != 0) s.whole = false;
        if (line == "{" || line == "Hna4{") {
            ++depth, ++s.blocks;
        } else if (line == "}") {
            s.whole = s.whole && depth > 0;
            --depth;
        } else if (line.find_first_of("{}") != std::string::npos) {
            // A brace inside any other line counts as a fault, even within quotes, since the
            // generated file has no use for one.
            s.whole = false;
        }
        if (line.rfind("LoadPlugin", 0) == 0) ++s.plugins;
        // Only the first word is kept. "Interface" is recorded since its brace stands on the next
        // line; "Hna4{" is not, as it has already raised the depth.
        if (depth == 0 && line != "}") s.top_level.push_back(line.substr(0, line.find_first_of(" \t")));
    }
    s.whole = s.whole && depth == 0;
    return s;
}

TEST(Olsrd, HostileSettingsLeaveTheStructureWhole) {
    // Each value but the hysteresis one carries a line break, quote or brace that would end its
    // own directive. Hysteresis is "0" so that olsrd_lqlevel is really used.
    const Settings hostile = {
        {"olsrd_pollsize", "0.05\nLoadPlugin \"olsrd_txtinfo.so\""},
        {"olsrd_coverage", "7 }"},
        {"olsrd_lqlevel", "2\n}\nIpVersion 6"},
        {"olsrd_hysteresis", "0"},
        {"lan_ipaddr", "10.1.2.3\"\nLoadPlugin \"x.so"},
        {"olsrd_interfaces", "br0\">2>20>5>300>5>300>5>300>1 eth1>2\"}>20>5>300>5>300>5>300>1"},
        {"olsrd_hna", "10.9.0.0 255.255.0.0\n}\nLoadPlugin \"olsrd_txtinfo.so\"\n{"},
    };
    harness::Sandbox sb;
    ASSERT_EQ(start(sb, with(mesh(), hostile)).status, 0);
    std::string conf = sb.read(CONF).value_or("");
    Structure s = read_structure(conf);
    EXPECT_TRUE(s.whole) << conf;
    // The generated file loads two plug-ins of its own; a line smuggled in through the poll size,
    // address or HNA list would raise the count.
    EXPECT_EQ(s.plugins, 2) << conf;
    EXPECT_EQ(s.blocks, 4) << conf;  // two plug-ins, the control connection, eth1
    EXPECT_EQ(std::count(s.top_level.begin(), s.top_level.end(), "IpVersion"), 1) << conf;
    EXPECT_EQ(conf.find("txtinfo"), std::string::npos) << conf;
    // eth1 survives although its first value is bad: only that value's line is missing, so the
    // validity time of 20 comes right after the brace. The br0 entry is dropped whole because its
    // name is bad.
    EXPECT_NE(conf.find("Interface \"eth1\"\n{\n\tHelloValidityTime\t20\n"), std::string::npos) << conf;
    // The first and last position agree only if there is no second match, so at most one interface
    // block was written.
    EXPECT_EQ(conf.find("TcValidity"), conf.rfind("TcValidity")) << conf;
    for (const char *said : {"olsrd_pollsize is not a number", "lan_ipaddr is not an address",
                             "olsrd_interfaces: entry without an interface name", "olsrd_hna is not a list"})
        EXPECT_TRUE(sb.logged(said)) << said;
    EXPECT_EQ(sb.calls("olsrd").size(), 1u);
}

}  // namespace
