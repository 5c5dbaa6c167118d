// The SNMP agent: the generated snmpd.conf served by the real snmpd to the
// real snmpget on the sandbox's loopback, the communities as its passwords,
// the reload of a running agent, and the settings that must not become lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "tests/harness/sandbox.h"

namespace {

constexpr const char *CONF = "/tmp/snmpd.conf";
constexpr const char *SYS_CONTACT = ".1.3.6.1.2.1.1.4.0";
constexpr const char *SYS_NAME = ".1.3.6.1.2.1.1.5.0";
constexpr const char *SYS_LOCATION = ".1.3.6.1.2.1.1.6.0";
constexpr const char *FIXED_LINES = "sysservices 9\npass_persist .1.3.6.1.4.1.2021.255 /etc/wl_snmpd.sh\n";

const std::map<std::string, std::string> AGENT = {
    {"snmpd_enable", "1"},          {"snmpd_syslocation", "Rack 4, top shelf"},
    {"snmpd_syscontact", "ops@example.net"}, {"snmpd_sysname", "velmar-gw"},
    {"snmpd_rocommunity", "r3ad-only"}, {"snmpd_rwcommunity", "wr1te#it"},
};

// One query, one try of one second: the value as snmpget prints a text
// ("\"velmar-gw\"\n"), or "" when no answer came.
std::string snmp_value(const harness::Sandbox &sb, const std::string &community, const char *oid) {
    harness::RunResult r =
        sb.run({"snmpget", "-v2c", "-c", community, "-t", "1", "-r", "0", "-Oqv", "127.0.0.1", oid});
    return r.status == 0 ? r.out : "";
}

// The value once the agent serves it (it binds its port after the start returned).
void expect_served(const harness::Sandbox &sb, const std::string &community, const char *oid,
                   const std::string &want) {
    std::string seen;
    bool ok = harness::Sandbox::wait_until([&] { return (seen = snmp_value(sb, community, oid)) == want; }, 10);
    EXPECT_TRUE(ok) << oid << ": want " << want << "saw \"" << seen << "\"\n--- file:\n"
                    << sb.read(CONF).value_or("(missing)");
}

// The agent's own parser reports every line of the file it does not take
// ("FILE: line N: Warning: Unknown token: ...") on its standard error while it
// starts; this copy listens on a port of its own and is ended. (Its other
// complaints are about the host's MIB files, not the generated file.)
void expect_snmpd_accepts(const harness::Sandbox &sb) {
    harness::RunResult r = sb.sh(std::string("snmpd -Le -C -c ") + CONF +
                                 " -p /tmp/oracle.pid udp:127.0.0.1:10161; rc=$?; "
                                 "kill $(cat /tmp/oracle.pid) 2>/dev/null; exit $rc");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string &complaint : {std::string(CONF) + ": line", std::string("Unknown token")})
        EXPECT_EQ(r.err.find(complaint), std::string::npos) << r.err << "\n--- file:\n" << sb.read(CONF).value_or("");
}

class SnmpAgent : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sb.sh("ip link set lo up").status, 0); }
    harness::Sandbox sb;
};

TEST_F(SnmpAgent, ServesTheSystemTextsToItsCommunities) {
    sb.seed(AGENT);
    ASSERT_EQ(sb.run({"service", "snmp", "start"}).status, 0);
    EXPECT_EQ(sb.read(CONF).value_or(""),
              "syslocation Rack 4, top shelf\nsyscontact ops@example.net\nsysname velmar-gw\n"
              "rocommunity r3ad-only\nrwcommunity wr1te#it\n" +
                  std::string(FIXED_LINES));
    struct stat st {};
    ASSERT_EQ(stat(sb.host_path(CONF).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    expect_served(sb, "r3ad-only", SYS_NAME, "\"velmar-gw\"\n");
    expect_served(sb, "r3ad-only", SYS_LOCATION, "\"Rack 4, top shelf\"\n");
    expect_served(sb, "wr1te#it", SYS_CONTACT, "\"ops@example.net\"\n");
    EXPECT_EQ(snmp_value(sb, "public", SYS_NAME), "") << "a wrong community got an answer";
    EXPECT_EQ(snmp_value(sb, "r3ad-onl", SYS_NAME), "") << "a wrong community got an answer";
    expect_snmpd_accepts(sb);
}

TEST_F(SnmpAgent, ChangedSettingIsServedAfterTheReloadOfTheOneAgent) {
    sb.seed(AGENT);
    ASSERT_EQ(sb.run({"service", "snmp", "start"}).status, 0);
    expect_served(sb, "r3ad-only", SYS_NAME, "\"velmar-gw\"\n");
    std::string first = sb.run({"pidof", "snmpd"}).out;
    sb.seed({{"snmpd_sysname", "renamed-gw"}});
    ASSERT_EQ(sb.run({"service", "snmp", "restart"}).status, 0);
    expect_served(sb, "r3ad-only", SYS_NAME, "\"renamed-gw\"\n");
    EXPECT_EQ(sb.run({"pidof", "snmpd"}).out, first) << "a second agent was started";
    EXPECT_TRUE(sb.logged("snmpd: config reloaded"));
    ASSERT_EQ(sb.run({"service", "snmp", "stop"}).status, 0);
    EXPECT_EQ(sb.run({"pidof", "snmpd"}).out, "");
}

TEST_F(SnmpAgent, WithoutTextsTheFileHoldsTheTwoFixedLines) {
    sb.seed({{"snmpd_enable", "1"}});
    ASSERT_EQ(sb.run({"service", "snmp", "start"}).status, 0);
    EXPECT_EQ(sb.read(CONF).value_or(""), FIXED_LINES);
    expect_snmpd_accepts(sb);
}

TEST_F(SnmpAgent, EmptyOrZeroSwitchIsTheFactorySettingOff) {
    for (const char *value : {"", "0"}) {
        sb.fake_daemon("snmpd");
        sb.seed({{"snmpd_enable", value}});
        ASSERT_EQ(sb.run({"service", "snmp", "start", "-f"}).status, 0);
        EXPECT_TRUE(harness::Sandbox::wait_until([&] { return sb.run({"pidof", "snmpd"}).out.empty(); }))
            << "\"" << value << "\": the agent still runs";
        EXPECT_FALSE(sb.exists(CONF)) << value;
    }
}

// Values the agent would read as more lines or as other words.
struct HostileCase {
    const char *name;
    const char *setting;
    const char *value;
};
void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.name; }

const HostileCase HOSTILE[] = {
    {"location_with_extend_line", "snmpd_syslocation", "lab\nextend owned /bin/sh -c id"},
    {"contact_with_carriage_return", "snmpd_syscontact", "me\rpass .1.3 /bin/sh"},
    {"name_with_tab", "snmpd_sysname", "gw\tx"},
    {"community_with_source_restriction", "snmpd_rocommunity", "public 10.0.0.0/8"},
    {"community_with_exec_line", "snmpd_rwcommunity", "private\nexec x /bin/sh"},
    {"community_in_quotes", "snmpd_rocommunity", "\"a b\""},
};

class SnmpHostileSetting : public ::testing::TestWithParam<HostileCase> {};

TEST_P(SnmpHostileSetting, IsLeftOutWholeAndLogged) {
    const HostileCase &c = GetParam();
    harness::Sandbox sb;
    sb.shim("snmpd");
    std::map<std::string, std::string> settings = AGENT;
    settings[c.setting] = c.value;
    sb.seed(settings);
    ASSERT_EQ(sb.run({"service", "snmp", "start"}).status, 0);
    std::string conf = sb.read(CONF).value_or("");
    std::string line_start = std::string(c.setting).substr(6) + " ";  // "snmpd_sysname" -> "sysname "
    EXPECT_EQ(conf.find(line_start), std::string::npos) << conf;
    for (const char *word : {"extend", "exec", "pass ", "10.0.0.0"}) EXPECT_EQ(conf.find(word), std::string::npos) << conf;
    EXPECT_NE(conf.find(FIXED_LINES), std::string::npos) << conf;
    EXPECT_TRUE(sb.logged(std::string(c.setting) + " is no valid")) << c.setting;
    ASSERT_EQ(sb.calls("snmpd").size(), 1u);
    EXPECT_EQ(sb.calls("snmpd")[0], (std::vector<std::string>{"-c", CONF}));
}

INSTANTIATE_TEST_SUITE_P(Cases, SnmpHostileSetting, ::testing::ValuesIn(HOSTILE),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
