// IPv6 on the WAN: the stack's switches read back from the namespace's
// /proc/sys/net/ipv6, and what wan_done and stop_wan do for the native,
// prefix-delegation and 6in4 types (this kernel has no sit tunnels: the
// tunnel's commands are checked as recorded lines).
#include <algorithm>
#include <string>
#include <vector>

#include "tests/wan/recorded_calls.h"
#include "tests/wan/wan_test_support.h"

namespace {

using namespace wan_test;
using Lines = std::vector<std::string>;

// Keys are given relative to conf/, as INTERFACE/SWITCH or all/SWITCH, and the value comes back
// with the newline the kernel prints after it, so the tests compare with "2\n" rather than "2".
std::string proc_ipv6(const Sandbox &sb, const std::string &name) {
    return out(sb, "cat /proc/sys/net/ipv6/conf/" + name);
}

// Lays a static IPv4 WAN with IPv6 switched on over the base settings. The caller's values go in
// last, so a test can replace a default given here as well as add keys of its own.
Settings static_v6(Settings over = {}) {
    Settings s = base_settings("static");
    for (auto [k, v] : Settings{{"wan_ipaddr", "198.51.100.2"}, {"wan_netmask", "255.255.255.0"},
                                {"wan_gateway", "198.51.100.1"}, {"ipv6_enable", "1"}})
        s[k] = v;
    for (const auto &[k, v] : over) s[k] = v;
    return s;
}

// Each test gets its own sandbox with a WAN port, a seeded board and the bridge br0 as the LAN.
// Service commands are shimmed, so restarts are read from records, while "ip" is both recorded and
// run: addresses and routes can be read back from the kernel, and tunnel commands that fail here
// still leave their line.
class Ipv6Wan : public ::testing::Test {
protected:
    void SetUp() override {
        make_wan_port(sb);
        seed_board(sb);
        auto r = sb.sh("ip link add br0 type bridge && ip link set br0 up");
        ASSERT_EQ(r.status, 0) << r.err;
        for (const char *name : {"gratarp", "ledtool", "wget", "stopservice", "startservice"}) sb.shim(name);
        // The shim goes in after br0 has been made with the plain tool, so the records start
        // without the fixture's own setup.
        harness::Shim pass;
        pass.run_real = true;
        sb.shim("ip", pass);
    }
    // A failed ASSERT in here returns from this helper only; the test body that called it goes on
    // to its own checks.
    void boot_wan(const Settings &s) {
        sb.seed(s);
        auto r = sb.run({"service", "wan_boot", "start"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // The recorded "ip" calls that concern tunnels or the IPv6 addresses.
    Lines tunnel_lines() {
        // Three patterns are needed: "tunnel del wan0" names no ip6tun, "link set ip6tun up" lacks
        // the word tunnel, and the LAN prefix line shows only "dev br0". The order of the calls is
        // kept, since the tests compare whole sequences.
        Lines found;
        for (const std::string &line : call_lines(sb, "ip", 0))
            if (line.find("tunnel") != std::string::npos || line.find("ip6tun") != std::string::npos ||
                line.find("dev br0") != std::string::npos)
                found.push_back(line);
        return found;
    }
    Sandbox sb;
};

TEST_F(Ipv6Wan, StackSwitchesAreReadBackFromTheKernel) {
    // No WAN boot runs in this test, so wan_iface is seeded by hand to name the upstream
    // interface.
    sb.seed(static_v6({{"wan_iface", "wan0"}}));
    ASSERT_EQ(sb.run({"service", "ipv6", "start"}).status, 0);
    // With 2 the kernel accepts router advertisements even while it forwards; with 1 it would
    // ignore them on a forwarding router.
    EXPECT_EQ(proc_ipv6(sb, "wan0/accept_ra"), "2\n");
    EXPECT_EQ(proc_ipv6(sb, "all/disable_ipv6"), "0\n");
    EXPECT_TRUE(sb.logged("ipv6: successfully started")) << joined_log(sb);

    // They are planted after the start, so it is the stop alone that has to end them. Their exit
    // may come a little after the command returns, hence the wait.
    const pid_t radvd = sb.fake_daemon("radvd"), dhcp6s = sb.fake_daemon("dhcp6s");
    ASSERT_EQ(sb.run({"service", "ipv6", "stop"}).status, 0);
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(radvd) && !sb.alive(dhcp6s); }))
        << "the LAN's IPv6 daemons outlived the stack";
    EXPECT_EQ(proc_ipv6(sb, "wan0/accept_ra"), "1\n");
    EXPECT_EQ(proc_ipv6(sb, "all/disable_ipv6"), "1\n");
    EXPECT_TRUE(sb.logged("ipv6: successfully stopped")) << joined_log(sb);

    // Without a WAN the LAN bridge faces upstream; IPv6 off keeps it off.
    sb.seed({{"wan_proto", "disabled"}});
    ASSERT_EQ(sb.run({"service", "ipv6", "start"}).status, 0);
    EXPECT_EQ(proc_ipv6(sb, "br0/accept_ra"), "2\n");
    EXPECT_EQ(proc_ipv6(sb, "all/disable_ipv6"), "0\n");
    // Seeding adds to the earlier settings, so wan_proto is still "disabled" here and ipv6_enable
    // is the one value that changes. A start then has to leave the stack disabled.
    sb.seed({{"ipv6_enable", "0"}});
    ASSERT_EQ(sb.run({"service", "ipv6", "start"}).status, 0);
    EXPECT_EQ(proc_ipv6(sb, "all/disable_ipv6"), "1\n");
}

TEST_F(Ipv6Wan, NativeGivesTheLanItsRouterAddressAndTheDefaultRoute) {
    // A prefix length of 0 falls back to 64, and the router takes host 1 of the prefix:
    // 2001:db8:1:: becomes 2001:db8:1::1/64 on br0.
    boot_wan(static_v6({{"ipv6_typ", "ipv6native"}, {"ipv6_prefix", "2001:db8:1::"}, {"ipv6_pf_len", "0"}}));
    EXPECT_NE(out(sb, "ip -6 -o addr show dev br0").find("inet6 2001:db8:1::1/64"), std::string::npos)
        << out(sb, "ip -6 addr");
    EXPECT_EQ(proc_ipv6(sb, "wan0/accept_ra"), "2\n");
    EXPECT_NE(out(sb, "ip -6 route show default").find("default dev wan0 metric 2048"), std::string::npos)
        << out(sb, "ip -6 route");
    // The whole list is compared, so a restart of dhcp6c for the native type would fail the test
    // too.
    EXPECT_EQ(call_lines(sb, "stopservice", 0), (Lines{"dhcp6s -f |"}));
    EXPECT_EQ(call_lines(sb, "startservice", 0), (Lines{"dhcp6s -f |"}));
}

TEST_F(Ipv6Wan, PrefixDelegationRestartsTheClient) {
    boot_wan(static_v6({{"ipv6_typ", "ipv6pd"}}));
    EXPECT_EQ(proc_ipv6(sb, "wan0/accept_ra"), "2\n");
    // Client first, then server, in both lists. Stops and starts are recorded apart, so their
    // order relative to each other is not checked.
    EXPECT_EQ(call_lines(sb, "stopservice", 0), (Lines{"dhcp6c -f |", "dhcp6s -f |"}));
    EXPECT_EQ(call_lines(sb, "startservice", 0), (Lines{"dhcp6c -f |", "dhcp6s -f |"}));
    EXPECT_NE(out(sb, "ip -6 route show default").find("default dev wan0 metric 2048"), std::string::npos);
}

// One complete build, which begins by deleting a leftover tunnel of the same name. The local end
// is wan_ipaddr and the remote end ipv6_tun_end_ipv4. Without ipv6_mtu the MTU is 1480, an
// Ethernet 1500 less the 20 bytes of the outer IPv4 header. The LAN prefix goes on br0 as written,
// without a host part, unlike the native type.
const Lines TUNNEL_BUILD = {
    "tunnel del ip6tun |",
    "tunnel add ip6tun mode sit ttl 64 local 198.51.100.2 remote 192.0.2.1 |",
    "link set ip6tun mtu 1480 |",
    "link set ip6tun up |",
    "-6 addr add 2001:db8:ff::2/64 dev ip6tun |",
    "-6 addr add 2001:db8:1::/48 dev br0 |",
    "-6 route add 2000::/3 dev ip6tun |",
};

Settings tunnel_settings(Settings over = {}) {
    Settings s = static_v6({{"ipv6_typ", "ipv6in4"}, {"ipv6_tun_end_ipv4", "192.0.2.1"},
                            {"ipv6_tun_client_addr", "2001:db8:ff::2"}, {"ipv6_tun_client_addr_pref", "64"},
                            {"ipv6_prefix", "2001:db8:1::"}, {"ipv6_pf_len", "48"},
                            {"ipv6_tun_upd_url", "https://broker.example/update?key=1"}});
    for (const auto &[k, v] : over) s[k] = v;
    return s;
}

TEST_F(Ipv6Wan, SixInFourTunnelIsBuiltTheBrokerToldAndTheStopRemovesIt) {
    boot_wan(tunnel_settings({{"wshaper_enable", "1"}}));
    // wan_done removes the old tunnel, builds it, tells the broker, and with
    // the shaper on builds it once more.
    Lines expected = {"tunnel del ip6tun |"};
    // One delete plus seven build lines, twice over: sixteen calls in all. The broker is still
    // told only once, as the single wget line shows.
    expected.insert(expected.end(), TUNNEL_BUILD.begin(), TUNNEL_BUILD.end());
    expected.push_back("tunnel del ip6tun |");
    expected.insert(expected.end(), TUNNEL_BUILD.begin(), TUNNEL_BUILD.end());
    EXPECT_EQ(tunnel_lines(), expected);
    EXPECT_EQ(call_lines(sb, "wget", 0), (Lines{"https://broker.example/update?key=1 -O /tmp/tunnelstat |"}));

    // Records pile up over the sandbox's life, so the stop's own calls are those past this count.
    const size_t before = tunnel_lines().size();
    ASSERT_EQ(sb.run({"service", "wan", "stop"}).status, 0);
    Lines after = tunnel_lines();
    EXPECT_EQ(Lines(after.begin() + static_cast<long>(before), after.end()), (Lines{"tunnel del ip6tun |"}));
}

TEST_F(Ipv6Wan, TunnelSettingsThatAreNoAddressesAddNothing) {
    boot_wan(tunnel_settings({{"ipv6_tun_end_ipv4", "192.0.2.1 dev lo"}, {"ipv6_mtu", "1400"}}));
    // The first delete is wan_done clearing the old tunnel, the second opens the build, which then
    // gives up before "tunnel add" because the endpoint carries extra words.
    EXPECT_EQ(tunnel_lines(), (Lines{"tunnel del ip6tun |", "tunnel del ip6tun |"}));
    EXPECT_TRUE(sb.logged("ipv6: ipv6_tun_end_ipv4 is no IPv4 address, no tunnel")) << joined_log(sb);

    // The endpoint is now good, but the client address and the prefix length carry trailing text.
    // The tunnel is made with the MTU of 1400 kept from the first seed, and both address lines are
    // left out.
    sb.seed({{"ipv6_tun_end_ipv4", "192.0.2.1"}, {"ipv6_tun_client_addr", "2001:db8:ff::2/64 dev lo"},
            {"ipv6_pf_len", "48;"}});
    ASSERT_EQ(sb.run({"service", "wan_boot", "start"}).status, 0);
    Lines lines = tunnel_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "link set ip6tun mtu 1400 |"), lines.end());
    // The records hold both boots, so this covers the refused build as well.
    for (const std::string &line : lines) EXPECT_EQ(line.find("addr add"), std::string::npos) << line;
}

TEST_F(Ipv6Wan, StopRemovesAutomaticTunnelsAndTheWanBoundDaemons) {
    boot_wan(static_v6({{"ipv6_typ", "ipv6to4"}}));
    const size_t before = tunnel_lines().size();
    // Started after the boot, so that only the stop can be what ends them.
    const pid_t client = sb.fake_daemon("dhcp6c"), proxy = sb.fake_daemon("igmprt");
    ASSERT_EQ(sb.run({"service", "wan", "stop"}).status, 0);
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(client) && !sb.alive(proxy); }))
        << "the WAN's DHCPv6 client and multicast proxy outlived the WAN";
    Lines after = tunnel_lines();
    // For this type the tunnel is deleted under the WAN interface's name, and br0 loses its global
    // addresses, which the 6in4 stop leaves alone.
    EXPECT_EQ(Lines(after.begin() + static_cast<long>(before), after.end()),
              (Lines{"tunnel del wan0 |", "-6 addr flush dev br0 scope global |"}));
}

}  // namespace
