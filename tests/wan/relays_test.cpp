// The multicast proxy and the DHCP relay: the files and command lines
// start_igmprt and start_dhcpfwd produce. The proxy's file is read by
// Debian's igmpproxy (which then stops: this kernel has no multicast
// routing, so the proxy cannot forward here); the relay daemon is not in
// Debian, so its file and command line are checked line by line.
#include <string>
#include <vector>

#include "tests/wan/ipv6_oracle.h"
#include "tests/wan/wan_test_support.h"

namespace {

using namespace wan_test;
using Args = std::vector<std::string>;

// The router's interfaces here: lo, wan0 and its peer isp0, the LAN bridge
// br0, a second bridge br1 and a routed port eth5 (veth to eth6).
void interfaces(const Sandbox &sb) {
    make_wan_port(sb);
    auto r = sb.sh("set -e; for b in br0 br1; do ip link add $b type bridge; done\n"
                   "ip link add eth5 type veth peer name eth6");
    ASSERT_EQ(r.status, 0) << r.err;
}

// The lines for the interfaces past the LAN, in the kernel's order: each
// with its role from roles (" disabled" when it has none); a "NAME!" entry
// leaves NAME out (the upstream lines name it).
std::string others(const Sandbox &sb, const std::map<std::string, std::string> &roles) {
    std::string text;
    // ip -o prints one line per link, such as "7: eth5@eth6: <...". Split at ": ", the second
    // field is eth5@eth6, and the sub cuts it to eth5, the name the proxy's file uses.
    std::string order = out(sb, "ip -o link show | busybox awk -F': ' '{ sub(/@.*/, \"\", $2); print $2 }'");
    // Relies on each name ending in a newline, which awk's print gives and out() keeps: on a last
    // line without one, find would return npos, end + 1 would wrap to 0 and the loop would start
    // over.
    for (size_t at = 0; at < order.size();) {
        size_t end = order.find('\n', at);
        std::string name = order.substr(at, end - at);
        at = end + 1;
        // br0's lines come from the case's lan text and lo's line is added last by the test, so
        // both are left out here. For a key such as "wan0!" only its presence counts, not its
        // value.
        if (name == "lo" || name == "br0" || roles.count(name + "!"))
            continue;
        // With {"br1", down} in roles, br1 becomes "phyint br1 downstream  ratelimit 0  threshold
        // 1", while isp0 or eth6, which have no entry, become "phyint isp0 disabled" and "phyint
        // eth6 disabled".
        auto role = roles.find(name);
        text += "phyint " + name + (role == roles.end() ? std::string(" disabled") : role->second) + "\n";
    }
    return text;
}

// One set of settings with the file expected from it, which the test joins as head, lan,
// others(roles) and a closing line for lo. With started false the file is still written and
// compared, but igmprt must not be launched.
struct ProxyCase {
    const char *what;
    Settings over;
    std::string head;            // the upstream lines
    std::string lan;             // the LAN's lines
    std::map<std::string, std::string> roles;  // for others()
    bool started;
};

// Each case runs in its own sandbox and compares the whole file as one string. igmpproxy then
// parses the same file, so an expected text with wrong syntax fails too.
TEST(MulticastProxy, FileFollowsTheSettingsAndTheProxyReadsIt) {
    const std::string down = " downstream  ratelimit 0  threshold 1";
    // eth5 is downstream only where eth5_bridged is 0 and eth5_multicast is 1: the first case sets
    // just the former, the third just the latter, and both expect it disabled. In the last case
    // the newline in tvnicfrom would add the line "phyint lo upstream" if the value were copied,
    // so ppp0 is expected as upstream instead, and wan0 is listed as disabled.
    const ProxyCase cases[] = {
        {"LAN and a routed bridge downstream",
         {{"block_multicast", "0"}, {"br1_multicast", "1"}, {"eth5_bridged", "0"}},
         "quickleave\nphyint wan0 upstream  ratelimit 0  threshold 1\n",
         "phyint br0" + down + "\n",
         {{"wan0!", ""}, {"br1", down}},
         true},
        {"multicast blocked on the LAN, a routed port downstream",
         {{"eth5_bridged", "0"}, {"eth5_multicast", "1"}},
         "quickleave\nphyint wan0 upstream  ratelimit 0  threshold 1\n",
         "phyint br0 disabled\nphyint br0:0 disabled\n",
         {{"wan0!", ""}, {"eth5", down}},
         true},
        {"nothing downstream: written, not started",
         {{"br1_multicast", "0"}, {"eth5_multicast", "1"}},
         "quickleave\nphyint wan0 upstream  ratelimit 0  threshold 1\n",
         "phyint br0 disabled\nphyint br0:0 disabled\n",
         {{"wan0!", ""}},
         false},
        {"PPTP with an IPTV interface: it is upstream, the PPP link disabled",
         {{"wan_proto", "pptp"}, {"tvnicfrom", "eth5"}, {"block_multicast", "0"}},
         "quickleave\nphyint eth5 upstream  ratelimit 0  threshold 1 altnet 0.0.0.0/0\nphyint ppp0 disabled\n",
         "phyint br0" + down + "\n",
         {{"eth5!", ""}},
         true},
        {"an IPTV interface that is no name: the WAN face is upstream",
         {{"wan_proto", "pptp"}, {"tvnicfrom", "eth5\nphyint lo upstream"}, {"block_multicast", "0"}},
         "quickleave\nphyint ppp0 upstream  ratelimit 0  threshold 1\n",
         "phyint br0" + down + "\n",
         {},
         true},
    };
    for (const ProxyCase &c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox sb;
        interfaces(sb);
        sb.shim("igmprt");
        Settings s = base_settings("dhcp");
        s["block_multicast"] = "1";
        for (const auto &[k, v] : c.over) s[k] = v;
        sb.seed(s);
        ASSERT_EQ(sb.run({"service", "igmprt", "start"}).status, 0);
        const std::string expected = c.head + c.lan + others(sb, c.roles) + "phyint lo disabled\n";
        EXPECT_EQ(sb.read("/tmp/igmpproxy.conf").value_or("(none)"), expected);
        EXPECT_EQ(sb.calls("igmprt"), c.started ? std::vector<Args>{{"/tmp/igmpproxy.conf"}} : std::vector<Args>{});
        std::string said;
        EXPECT_TRUE(igmpproxy_parses(sb, "/tmp/igmpproxy.conf", said)) << said;
    }
}

TEST(MulticastProxy, RunningProxyIsLeftAloneAndNoWanStartsNothing) {
    Sandbox sb;
    interfaces(sb);
    sb.shim("igmprt");
    pid_t running = sb.fake_daemon("igmprt");
    Settings s = base_settings("dhcp");
    s["block_multicast"] = "0";
    sb.seed(s);
    ASSERT_EQ(sb.run({"service", "igmprt", "start"}).status, 0);
    EXPECT_TRUE(sb.calls("igmprt").empty());
    EXPECT_TRUE(sb.alive(running));
    EXPECT_TRUE(sb.signals("igmprt").empty());
    ASSERT_EQ(sb.run({"service", "igmprt", "stop"}).status, 0);
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(running); }));

    // Removed so that a file found after the next start can only come from that start.
    sb.run({"rm", "-f", "/tmp/igmpproxy.conf"});
    sb.seed({{"wan_proto", "disabled"}});
    ASSERT_EQ(sb.run({"service", "igmprt", "start"}).status, 0);
    EXPECT_FALSE(sb.exists("/tmp/igmpproxy.conf"));
}

// The oracle's verdict has teeth.
TEST(MulticastProxy, OracleRejectsAnUnknownWord) {
    // Only the word upstrem is wrong, so a parse that succeeded would mean igmpproxy_parses cannot
    // tell a bad file from a good one.
    Sandbox sb;
    sb.write("/tmp/bad.conf", "quickleave\nphyint lo upstrem\n");
    std::string said;
    EXPECT_FALSE(igmpproxy_parses(sb, "/tmp/bad.conf", said)) << said;
}

const char *const RELAY_HEADER =
    "user\t\troot\ngroup\t\troot\nchroot\t\t/var/run/dhcp-fwd\nlogfile\t\t/tmp/dhcp-fwd.log\nloglevel\t1\n"
    "pidfile\t\t/var/run/dhcp-fwd.pid\nulimit core\t0\nulimit stack\t64K\nulimit data\t32K\nulimit rss\t200K\n"
    "ulimit nproc\t0\nulimit nofile\t0\nulimit as\t0\n";

struct RelayCase {
    const char *what;
    Settings over;
    std::string body;  // after the header
};

// Each case lays its values over a LAN whose lan_proto is dhcp, then starts the service. lan_proto
// must end as static in each of them, also when only br1 is relayed, and the daemon is launched
// once with the file's path.
TEST(DhcpRelay, FileAndCommandLineFollowTheSettings) {
    // mdhcpd entries are separated by spaces and their fields by ">": br1 with fwd gets an if line
    // and a name line, br2 with On gets none. The upstream interface is dhcpfwd_ifname if set,
    // else the one of the WAN type (wan0, ppp0, wwan0). In the last case the three values holding
    // a newline are dropped whole, which leaves br0's two lines and no server.
    const RelayCase cases[] = {
        {"the LAN relayed to a server behind the DHCP WAN",
         {{"dhcpfwd_enable", "1"}},
         "if\tbr0\ttrue\tfalse\ttrue\nif\twan0\tfalse\ttrue\ttrue\nname\tbr0\tws-c\nserver\tip\t192.168.5.1\n"},
        {"one multi-DHCP interface only, over PPPoE",
         {{"wan_proto", "pppoe"}, {"mdhcpd_count", "2"}, {"mdhcpd", "br1>fwd>100>50>3600 br2>On>100>50>3600"}},
         "if\tbr1\ttrue\tfalse\ttrue\nif\tppp0\tfalse\ttrue\ttrue\nname\tbr1\tws-c\nserver\tip\t192.168.5.1\n"},
        {"the server's interface set, a mobile WAN otherwise",
         {{"dhcpfwd_enable", "1"}, {"wan_proto", "3g"}, {"3gdata", "qmi"}, {"dhcpfwd_ifname", "eth9"}},
         "if\tbr0\ttrue\tfalse\ttrue\nif\teth9\tfalse\ttrue\ttrue\nname\tbr0\tws-c\nserver\tip\t192.168.5.1\n"},
        {"a mobile WAN in QMI mode", {{"dhcpfwd_enable", "1"}, {"wan_proto", "3g"}, {"3gdata", "qmi"}},
         "if\tbr0\ttrue\tfalse\ttrue\nif\twwan0\tfalse\ttrue\ttrue\nname\tbr0\tws-c\nserver\tip\t192.168.5.1\n"},
        // The relay runs as root: no value may add a directive.
        {"values that would add directives",
         {{"dhcpfwd_enable", "1"}, {"dhcpfwd_ip", "192.168.5.1\nchroot\t\t/"}, {"dhcpfwd_ifname", "eth0\npidfile /x"},
          {"mdhcpd_count", "1"}, {"mdhcpd", "br1\nlogfile>fwd>100>50>3600"}},
         "if\tbr0\ttrue\tfalse\ttrue\nname\tbr0\tws-c\n"},
    };
    for (const RelayCase &c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox sb;
        sb.shim("dhcpfwd");
        Settings s = base_settings("dhcp");
        s["lan_proto"] = "dhcp";
        s["dhcpfwd_ip"] = "192.168.5.1";
        for (const auto &[k, v] : c.over) s[k] = v;
        sb.seed(s);
        ASSERT_EQ(sb.run({"service", "dhcpfwd", "start"}).status, 0);
        EXPECT_EQ(sb.read("/tmp/dhcp-fwd/dhcp-fwd.conf").value_or("(none)"), RELAY_HEADER + c.body);
        EXPECT_EQ(sb.calls("dhcpfwd"), (std::vector<Args>{{"-c", "/tmp/dhcp-fwd/dhcp-fwd.conf"}}));
        EXPECT_EQ(sb.setting("lan_proto"), "static");
        EXPECT_EQ(out(sb, "stat -c %a /tmp/dhcp-fwd /var/run/dhcp-fwd"), "700\n700\n");
    }
}

TEST(DhcpRelay, LanDhcpServerComesBackWhenRelayingEnds) {
    Sandbox sb;
    sb.shim("dhcpfwd");
    Settings s = base_settings("dhcp");
    s["lan_proto"] = "dhcp";
    s["dhcpfwd_enable"] = "1";
    s["dhcpfwd_ip"] = "192.168.5.1";
    sb.seed(s);
    // After this start lan_proto is already static, so a second start that stored the current
    // value again would lose dhcp, and the check after relaying ends would see static.
    ASSERT_EQ(sb.run({"service", "dhcpfwd", "start"}).status, 0);
    ASSERT_EQ(sb.run({"service", "dhcpfwd", "start"}).status, 0);  // again: the choice is kept once
    EXPECT_EQ(sb.setting("lan_proto"), "static");
    sb.seed({{"dhcpfwd_enable", "0"}});
    ASSERT_EQ(sb.run({"service", "dhcpfwd", "start"}).status, 0);
    EXPECT_EQ(sb.setting("lan_proto"), "dhcp");
    EXPECT_EQ(sb.calls("dhcpfwd").size(), 2u);

    // A LAN that was static stays static.
    sb.seed({{"lan_proto", "static"}, {"dhcpfwd_enable", "1"}});
    // The dhcp remembered in the first round must not survive into this one, or switching relaying
    // off would turn a static LAN into dhcp.
    ASSERT_EQ(sb.run({"service", "dhcpfwd", "start"}).status, 0);
    sb.seed({{"dhcpfwd_enable", "0"}});
    ASSERT_EQ(sb.run({"service", "dhcpfwd", "start"}).status, 0);
    EXPECT_EQ(sb.setting("lan_proto"), "static");
}

}  // namespace
