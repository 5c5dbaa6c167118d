// The DHCP client without a server: the command line start_dhcpc builds, and
// the event handler fed with the environment udhcpc would give it, hostile
// values included.
#include <string>
#include <vector>

#include "tests/wan/wan_test_support.h"

namespace {

using namespace wan_test;
using Args = std::vector<std::string>;

// Stands at the front of each expected command line. The order counts, because whole argument
// lists are compared.
const Args BASE_ARGV = {"-i", "wan0", "-p", "/var/run/udhcpc.pid", "-s", "/tmp/dhcpc", "-O", "routes"};
// Expected after BASE_ARGV unless dhcpc_121 is "0", as the first two cases show.
const Args RFC3442 = {"-O", "msstaticroutes", "-O", "staticroutes"};

// Takes its first list by value, so the shared constants stay as they are and calls can nest:
// BASE_ARGV (8 arguments), RFC3442 (4) and six more give a list of 18.
Args with(Args a, const Args &more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

struct ArgvCase {
    Settings settings;
    Args expected;  // after "udhcpc"
};

// Settings of a case override the DHCP defaults, and each case gets its own sandbox, so no
// recorded call or leftover key reaches the next one. The user class is expected as the hex of its
// bytes: "ab" becomes 6162.
TEST(StartDhcpc, CommandLineFollowsTheSettings) {
    const ArgvCase cases[] = {
        {{}, with(BASE_ARGV, RFC3442)},
        {{{"dhcpc_121", "0"}}, BASE_ARGV},
        {{{"wan_hostname", "router-1"}, {"dhcpc_vendorclass", "acme"}, {"dhcpc_requestip", "10.1.1.9"}},
         with(with(BASE_ARGV, RFC3442), {"-V", "acme", "-r", "10.1.1.9", "-x", "hostname:router-1"})},
        // The vendor class goes once, in the authentication group.
        {{{"wan_proto", "dhcp_auth"}, {"dhcpc_vendorclass", "acme"}, {"dhcp_userclass", "ab"},
          {"dhcp_clientid", "01aabb"}},
         with(with(BASE_ARGV, RFC3442), {"-x", "0x3d:01aabb", "-V", "acme", "-x", "0x4d:6162"})},
        // Values that are not what their option needs stay off the command line.
        {{{"wan_hostname", "a b;reboot"}, {"dhcpc_requestip", "10.1.1.9 -q"}, {"wan_proto", "dhcp_auth"},
          {"dhcp_clientid", "zz:-s"}, {"dhcpc_vendorclass", "x\ny"}},
         with(BASE_ARGV, RFC3442)},
    };
    for (const ArgvCase &c : cases) {
        Sandbox sb;
        make_wan_port(sb);
        // The recording shim must be in place before wan_boot starts, or the real client would run
        // and leave no call to compare.
        sb.shim("udhcpc");
        Settings s = base_settings("dhcp");
        for (const auto &[k, v] : c.settings) s[k] = v;
        sb.seed(s);
        auto r = sb.run({"service", "wan_boot", "start"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(Sandbox::wait_until([&] { return !sb.calls("udhcpc").empty(); })) << joined_log(sb);
        // A list of one call: a second start recorded by this time fails the case just as a wrong
        // argument does.
        EXPECT_EQ(sb.calls("udhcpc"), std::vector<Args>{c.expected}) << joined_log(sb);
        // The client is given this path with -s, so it must lead to rc for lease events to reach
        // the handler.
        EXPECT_EQ(sb.run({"readlink", "/tmp/dhcpc"}).out, "/sbin/rc\n");
    }
}

// A complete valid lease in which entries of the argument replace or add single variables, so a
// test names just the fields it is about.
std::map<std::string, std::string> lease_env(std::map<std::string, std::string> over = {}) {
    std::map<std::string, std::string> env = {
        {"interface", "wan0"}, {"ip", "10.9.0.7"},        {"subnet", "255.255.255.0"}, {"router", "10.9.0.1"},
        {"dns", "10.9.0.53"},  {"domain", "isp.example"}, {"lease", "600"},
    };
    for (const auto &[k, v] : over) env[k] = v;
    return env;
}

// Runs the handler directly, with no client or server. The sandbox lasts for one test, so events
// sent in sequence build on each other's state.
class DhcpcEvents : public ::testing::Test {
protected:
    void SetUp() override {
        make_wan_port(sb);
        sb.seed(base_settings("dhcp"));
    }
    // Returns the exit status, which holds eight bits: a handler result of -1 arrives here as 255.
    int event(const std::string &name, const std::map<std::string, std::string> &env) {
        return sb.run({"service", "dhcpc", "main", name}, env).status;
    }
    Sandbox sb;
};

TEST_F(DhcpcEvents, HostileLeaseFieldsAreNotStoredOrInstalled) {
    EXPECT_EQ(event("bound", lease_env({{"router", "10.9.0.1;reboot 10.9.0.2"},
                                         {"dns", "10.9.0.53 $(reboot) 1.1.1.1\nnameserver 6.6.6.6"},
                                         {"domain", "isp.example\nnameserver 6.6.6.6"},
                                         {"lease", "600; reboot"}})),
              0);
    EXPECT_EQ(sb.setting("wan_ipaddr"), "10.9.0.7");
    EXPECT_EQ(sb.setting("wan_gateway"), "10.9.0.2") << "the first router entry that is an address";
    // Only addresses survive; every resolver line is one "nameserver ADDRESS".
    EXPECT_EQ(sb.setting("wan_get_dns"), "10.9.0.53 1.1.1.1 6.6.6.6");
    // Domain and lease time are single values: one bad part drops the whole value, with no attempt
    // to keep its good beginning.
    EXPECT_EQ(sb.setting("wan_get_domain"), "");
    EXPECT_EQ(sb.setting("wan_lease"), "");
    EXPECT_EQ(sb.read("/tmp/resolv.dnsmasq").value_or(""),
              "nameserver 10.9.0.53\nnameserver 1.1.1.1\nnameserver 6.6.6.6\n");
    EXPECT_EQ(ipv4_of(sb, "wan0"), "10.9.0.7/24\n");
    EXPECT_EQ(default_routes(sb).find("default via 10.9.0.2 dev wan0"), 0u) << default_routes(sb);
    EXPECT_EQ(sb.setting("wanup"), "1");
}

TEST_F(DhcpcEvents, AddressThatIsNoAddressConfiguresNothing) {
    EXPECT_EQ(event("bound", lease_env({{"ip", "10.9.0.7 up; reboot"}, {"subnet", "255.0.255.0"}})), 0);
    EXPECT_EQ(sb.setting("wan_ipaddr"), "");
    EXPECT_EQ(ipv4_of(sb, "wan0"), "");
}

TEST_F(DhcpcEvents, UpdateOfTheDnsOnlyChangesNoRoute) {
    ASSERT_EQ(event("bound", lease_env()), 0);
    // Written after the bound event, which completes the WAN and sets this file itself. A second
    // completion would overwrite the marker.
    sb.write("/tmp/.wanuptime", "kept");
    EXPECT_EQ(event("update", lease_env({{"dns", "10.9.0.54"}})), 0);
    EXPECT_EQ(sb.setting("wan_get_dns"), "10.9.0.54");
    EXPECT_EQ(sb.read("/tmp/.wanuptime").value_or(""), "kept") << "update must not complete the WAN again";
}

TEST_F(DhcpcEvents, EventResults) {
    // The name "xdeconfigx" merely contains "deconfig", yet it is handled as one and returns 0.
    const std::pair<std::string, int> cases[] = {{"leasefail", 22}, {"nak", 22}, {"xdeconfigx", 0}};
    for (const auto &[name, status] : cases) EXPECT_EQ(event(name, lease_env()), status) << name;
    EXPECT_EQ(sb.run({"service", "dhcpc", "main"}).status, 22);
    EXPECT_EQ(sb.setting("wan_ipaddr"), "0.0.0.0") << "the substring match made it a deconfig";
    // While the web interface applies settings, events are refused.
    pid_t applier = sb.fake_daemon("httpd");
    // The file holds the pid of a live process named httpd, which is how the handler sees that
    // settings are being applied.
    sb.write("/tmp/.action", std::to_string(applier));
    EXPECT_EQ(event("bound", lease_env()), 255);  // -1 as an exit status
    // The address left by the earlier deconfig is still there; an accepted event would have stored
    // 10.9.0.7.
    EXPECT_EQ(sb.setting("wan_ipaddr"), "0.0.0.0");
}

TEST_F(DhcpcEvents, IptvClientConfiguresOnlyItsVlan) {
    ASSERT_EQ(sb.sh("ip link add tv0 type veth peer name tv1").status, 0);
    EXPECT_EQ(sb.run({"service", "dhcpc_tv", "main", "bound"},
                     {{"interface", "tv0"}, {"ip", "10.77.0.9"}, {"subnet", "255.255.0.0"}})
                  .status,
              0);
    EXPECT_EQ(sb.setting("tvnicaddr"), "10.77.0.9");
    EXPECT_EQ(ipv4_of(sb, "tv0"), "10.77.0.9/16\n");
    EXPECT_EQ(default_routes(sb), "");
    EXPECT_EQ(sb.setting("wanup"), "");
}

}  // namespace
