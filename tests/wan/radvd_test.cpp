// Router advertisements: the file start_radvd writes, checked by radvd's own
// --configtest, and the real radvd advertising on a LAN bridge, so that a
// client in its own namespace forms an address from the prefix.
#include <string>
#include <vector>

#include "tests/wan/ipv6_oracle.h"
#include "tests/wan/wan_test_support.h"

namespace {

using namespace wan_test;

// Later layers win: the base, then prefix delegation with radvd on, then over, so a test names
// only what differs.
Settings ra_settings(Settings over = {}) {
    Settings s = base_settings("dhcp");
    for (auto [k, v] : Settings{{"ipv6_enable", "1"}, {"ipv6_typ", "ipv6pd"}, {"radvd_enable", "1"},
                                {"ipv6_prefix", "2001:db8:1::"}})
        s[k] = v;
    for (const auto &[k, v] : over) s[k] = v;
    return s;
}

// The file for flags, MTU, prefix, the 6to4 line and the DNS line.
std::string expected_conf(const char *managed, int mtu, const char *prefix, const char *autonomous,
                          const std::string &base6to4, const std::string &rdnss) {
    // The text is exact down to the blank after /64. base6to4 and rdnss are whole lines with their
    // line breaks, or empty where the line is absent; the first goes inside the prefix block, the
    // second after it in the interface block.
    return std::string("interface br0\n{\n IgnoreIfMissing on;\n AdvSendAdvert on;\n MinRtrAdvInterval 3;\n"
                       " MaxRtrAdvInterval 10;\n AdvHomeAgentFlag off;\n AdvManagedFlag ") +
           managed + ";\n AdvOtherConfigFlag on;\n AdvLinkMTU " + std::to_string(mtu) + ";\n prefix " + prefix +
           "/64 \n {\n  AdvOnLink on;\n  AdvAutonomous " + autonomous +
           ";\n  AdvValidLifetime 30;\n  AdvPreferredLifetime 20;\n" + base6to4 + " };\n" + rdnss + "};\n";
}

struct RaCase {
    const char *what;
    Settings over;
    std::string expected;
};

TEST(Radvd, ConfigurationFollowsTheSettingsAndPassesTheConfigTest) {
    // The expected 1480 is 1500 less 20; native takes its 1492 unchanged, and a set ipv6_mtu of
    // 1400 is used as it stands. With 6to4 the seeded prefix is not used: 0:0:0:1:: leaves the
    // first 48 bits for radvd to fill from the IPv4 address of wan0. In the last case the braces
    // would open and close blocks in the file, so the whole value gives way to ::, not just its
    // tail.
    const RaCase cases[] = {
        {"prefix delegation: stateless, the WAN MTU less 20, the learned DNS server",
         {{"ipv6_get_dns", "2001:db8:53::1"}},
         expected_conf("off", 1480, "2001:db8:1::", "on", "", " RDNSS 2001:db8:53::1{};\n")},
        {"native: the WAN MTU itself",
         {{"ipv6_typ", "ipv6native"}, {"wan_mtu", "1492"}},
         expected_conf("off", 1492, "2001:db8:1::", "on", "", "")},
        {"addresses from the DHCPv6 server, 6to4, the MTU set",
         {{"ipv6_typ", "ipv6to4"}, {"dhcp6s_enable", "1"}, {"dhcp6s_seq_ips", "1"}, {"ipv6_mtu", "1400"}},
         expected_conf("on", 1400, "0:0:0:1::", "off", "  Base6to4Interface wan0;\n", "")},
        {"a prefix that is none, and no prefix at all",
         {{"ipv6_prefix", "2001:db8::/64 { AdvOnLink off; }; prefix 2001:db8:2::"}},
         expected_conf("off", 1480, "::", "on", "", "")},
    };
    for (const RaCase &c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox sb;
        sb.shim("radvd");
        sb.seed(ra_settings(c.over));
        ASSERT_EQ(sb.run({"service", "radvd", "start"}).status, 0);
        // The text "(none)" tells a file that was never written from an empty one.
        const std::string conf = sb.read("/tmp/radvd.conf").value_or("(none)");
        EXPECT_EQ(conf, c.expected);
        EXPECT_EQ(sb.calls("radvd"), (std::vector<std::vector<std::string>>{{"-C", "/tmp/radvd.conf"}}));
        harness::RunResult check = radvd_configtest(sb, "/tmp/radvd.conf");
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_NE(check.out.find("syntax ok"), std::string::npos) << check.out;
    }
}

TEST(Radvd, OffOrDisabledStartsNothing) {
    Sandbox sb;
    sb.shim("radvd");
    pid_t old = sb.fake_daemon("radvd");
    sb.seed(ra_settings({{"ipv6_enable", "0"}}));
    ASSERT_EQ(sb.run({"service", "radvd", "start"}).status, 0);
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(old); })) << "IPv6 off stops a running radvd";
    // IPv6 is on again, so radvd_enable alone holds the daemon back. The two checks at the end
    // cover both starts.
    sb.seed({{"ipv6_enable", "1"}, {"radvd_enable", "0"}});
    ASSERT_EQ(sb.run({"service", "radvd", "start"}).status, 0);
    EXPECT_TRUE(sb.calls("radvd").empty());
    EXPECT_FALSE(sb.exists("/tmp/radvd.conf"));
}

// The real radvd on br0; a client behind it forms its address by SLAAC.
TEST(Radvd, AdvertisesThePrefixToALanClient) {
    Sandbox sb;
    // br0 with its port lanp is the LAN; eth0, the other end of the pair, is the client in a
    // namespace of its own. With set -e a failing step ends the script and so fails the assertion.
    ASSERT_EQ(sb.sh("set -e; mkdir -p /run/netns; ip netns add client\n"
                    "ip link add br0 type bridge; ip link set br0 up\n"
                    "ip link add lanp type veth peer name eth0 netns client; ip link set lanp master br0 up\n"
                    "nsenter --net=/run/netns/client ip link set eth0 up")
                  .status,
              0);
    sb.seed(ra_settings({{"radvd_enable", "1"}}));
    auto r = sb.run({"service", "radvd", "start"});
    ASSERT_EQ(r.status, 0) << r.err;
    // radvd expects a forwarding host, so the start has to see to it.
    EXPECT_EQ(sb.sh("cat /proc/sys/net/ipv6/conf/all/forwarding").out, "1\n");
    auto client_addr = [&] {
        return sb.sh("nsenter --net=/run/netns/client ip -6 -o addr show dev eth0 scope global").out;
    };
    // The fourth group of 2001:db8:1::/64 is 0, and ip prints a lone zero group in full, so an
    // address formed from the prefix begins with 2001:db8:1:0:.
    EXPECT_TRUE(Sandbox::wait_until([&] { return client_addr().find("inet6 2001:db8:1:0:") != std::string::npos; },
                                    10.0))
        << "client addresses: " << client_addr() << "\nradvd: " << sb.sh("busybox pidof radvd").out;

    // A second start reloads the running daemon; a stop ends it.
    const std::string pids = sb.sh("busybox pidof radvd").out;
    ASSERT_EQ(sb.run({"service", "radvd", "start"}).status, 0);
    EXPECT_TRUE(sb.logged("radvd: config reloaded")) << joined_log(sb);
    // The same process ids as before the second start: a reload, not a restart.
    EXPECT_EQ(sb.sh("busybox pidof radvd").out, pids);
    ASSERT_EQ(sb.run({"service", "radvd", "stop"}).status, 0);
    // Checked without a wait, so the stop may return only once the daemon has ended.
    EXPECT_EQ(sb.sh("busybox pidof radvd").out, "");
    EXPECT_FALSE(sb.exists("/var/run/radvd.pid"));
}

}  // namespace
