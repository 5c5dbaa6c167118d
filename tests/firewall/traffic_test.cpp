// Traffic through the loaded rules: three kinds of hosts around the router
// (the sandbox's own namespace), joined by veth pairs:
//
//   wan (10.0.0.1) -- eth1 [router 10.0.0.2 | br0 192.168.1.1] -- lan1 (.10), lan2 (.20)
//
// The WAN host has no route to the LAN, so a LAN host reaches it only when
// the router masquerades. Every host runs small servers that answer with
// their own name; a client reports the name it got, or nothing.
#include <gtest/gtest.h>

#include "tests/firewall/fw_sandbox.h"

namespace {

using namespace fw_test;

// "at NS CMD...": CMD in host NS's network (nsenter: "ip netns exec" would
// mount a sysfs, which the sandbox may not).
const char *TOPOLOGY = R"(set -e
at() { ns=$1; shift; nsenter --net=/run/netns/$ns "$@"; }
mkdir -p /run/netns
ip netns add wan
ip link add eth1 type veth peer name wan0 netns wan
ip addr add 10.0.0.2/24 dev eth1
ip link set eth1 up
at wan ip addr add 10.0.0.1/24 dev wan0
at wan ip link set wan0 up
at wan ip link set lo up
ip link add br0 type bridge
ip addr add 192.168.1.1/24 dev br0
ip link set br0 up
ip link set lo up
for h in lan1:10 lan2:20; do
  n=${h%:*}; a=${h#*:}
  ip netns add $n
  ip link add ${n}r type veth peer name eth0 netns $n
  ip link set ${n}r master br0 up
  at $n ip addr add 192.168.1.$a/24 dev eth0
  at $n ip link set eth0 up
  at $n ip link set lo up
  at $n ip route add default via 192.168.1.1
done
)";

// The shell prefix that runs a command in host ns ("" for the router).
std::string in(const std::string &ns) {
    return ns.empty() ? "" : "nsenter --net=/run/netns/" + ns + " ";
}

class Traffic : public ::testing::Test {
protected:
    harness::Sandbox sb;

    void SetUp() override {
        harness::RunResult r = sb.sh(TOPOLOGY);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // A server in host ns ("" for the router) on port, answering name.
    void serve(const std::string &ns, int port, const std::string &name) {
        std::string script = "/tmp/reply_" + name + ".sh";
        sb.write(script, "#!/bin/sh\necho " + name + "\n", 0755);
        std::vector<std::string> argv = {"busybox", "nc", "-ll", "-p", std::to_string(port), "-e", script};
        if (!ns.empty()) argv.insert(argv.begin(), {"nsenter", "--net=/run/netns/" + ns});
        sb.spawn(argv);
        std::string probe = in(ns) + "ss -ltnH 'sport = :" +
                            std::to_string(port) + "'";
        ASSERT_TRUE(harness::Sandbox::wait_until([&] { return !sb.sh(probe).out.empty(); }))
            << "server " << name << " on port " << port << " did not start";
    }

    // The name the server at addr:port answers to a client in ns, "" when
    // the connection fails within two seconds.
    std::string ask(const std::string &ns, const std::string &addr, int port) {
        std::string client = "timeout 2 bash -c 'exec 3<>/dev/tcp/" + addr + "/" + std::to_string(port) +
                             " && cat <&3' 2>/dev/null";
        harness::RunResult r = sb.sh(in(ns) + client);
        std::string out = r.out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    void start(const Settings &changes, bool expect_loaded = true) {
        prepare(sb, with(gateway_settings(), changes));
        if (!expect_loaded) force_rejection();
        harness::RunResult r = start_firewall(sb);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(sb.logged("iptables-restore rejected"), !expect_loaded) << log() << rule_file(sb);
    }

    // A UDP server in host ns on port that answers every datagram with name.
    void serve_udp(const std::string &ns, int port, const std::string &name) {
        std::vector<std::string> argv = {
            "python3", "-c",
            "import socket, sys\ns = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
            "s.bind(('0.0.0.0', int(sys.argv[1])))\n"
            "while True:\n    data, peer = s.recvfrom(512)\n    s.sendto(sys.argv[2].encode(), peer)\n",
            std::to_string(port), name};
        if (!ns.empty()) argv.insert(argv.begin(), {"nsenter", "--net=/run/netns/" + ns});
        sb.spawn(argv);
        std::string probe = in(ns) + "ss -lunH 'sport = :" + std::to_string(port) + "'";
        ASSERT_TRUE(harness::Sandbox::wait_until([&] { return !sb.sh(probe).out.empty(); }))
            << "UDP server " << name << " on port " << port << " did not start";
    }

    // The answer a client in ns, sending from src_port, gets from the UDP
    // server at addr:port; "" when none comes within two seconds.
    std::string ask_udp(const std::string &ns, const std::string &addr, int port, int src_port) {
        std::string client = "python3 -c 'import socket, sys\n"
                             "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                             "s.bind((\"0.0.0.0\", int(sys.argv[3])))\ns.settimeout(2)\n"
                             "s.sendto(b\"ask\", (sys.argv[1], int(sys.argv[2])))\n"
                             "try:\n    print(s.recvfrom(512)[0].decode())\nexcept socket.timeout:\n    pass' " +
                             addr + " " + std::to_string(port) + " " + std::to_string(src_port);
        harness::RunResult r = sb.sh(in(ns) + client);
        EXPECT_EQ(r.status, 0) << "UDP client in " << ns << ": " << r.err;
        std::string out = r.out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // The WAN side routes the LAN to the router, as an ISP's own hosts can.
    void route_lan_from_wan() {
        harness::RunResult r = sb.sh(in("wan") + "ip route add 192.168.1.0/24 via 10.0.0.2");
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // A wrapper in front of the real loader adds a rule it refuses at the top
    // of the filter table of the firewall's rule file.
    void force_rejection() {
        sb.write("/sbin/iptables-restore",
                 "#!/bin/sh\n"
                 "[ \"$1\" = /tmp/.ipt ] && sed -i '/^\\*filter$/a -A INPUT -p tcp --dport 70000 -j ACCEPT' /tmp/.ipt\n"
                 "exec /usr/sbin/iptables-restore \"$@\"\n",
                 0755);
    }

    void expect_closed_without_rule_file(bool no_fail_closed_file);

    std::string log() const {
        std::string all;
        for (const std::string &line : sb.log_lines()) all += line + "\n";
        return all;
    }
};

TEST_F(Traffic, MasqueradePortForwardAndDmz) {
    serve("wan", 80, "wan");
    serve("lan1", 80, "lan1");
    serve("lan2", 5555, "lan2");
    start({{"forward_spec", "web>on>tcp>8080>192.168.1.10>80"}, {"dmz_enable", "1"}, {"dmz_ipaddr", "20"}});
    EXPECT_EQ(ask("lan1", "10.0.0.1", 80), "wan") << "LAN to WAN is not masqueraded";
    EXPECT_EQ(ask("lan2", "10.0.0.1", 80), "wan");
    EXPECT_EQ(ask("wan", "10.0.0.2", 8080), "lan1") << "the port forward does not reach the LAN server";
    EXPECT_EQ(ask("wan", "10.0.0.2", 5555), "lan2") << "the DMZ host does not get an unforwarded port";
}

TEST_F(Traffic, RestrictionBlocksOnlyItsHostAndManagementIsClosed) {
    serve("wan", 80, "wan");
    for (int port : {80, 22, 23}) serve("", port, "router" + std::to_string(port));
    start({{"filter_rule1", "$STAT:1$NAME:kids$$"}, {"filter_ip_grp1", "10"}});
    EXPECT_EQ(ask("lan1", "10.0.0.1", 80), "") << "the restricted host still reaches the WAN";
    EXPECT_EQ(ask("lan2", "10.0.0.1", 80), "wan") << "the restriction blocks another host";
    EXPECT_EQ(ask("lan2", "192.168.1.1", 80), "router80");
    for (int port : {80, 8080, 22, 23}) EXPECT_EQ(ask("wan", "10.0.0.2", port), "") << "port " << port << " open to the WAN";
}

TEST_F(Traffic, RemoteManagementAndBruteForceLimit) {
    serve("", 80, "web");
    serve("", 22, "ssh");
    start({{"remote_management", "1"},
           {"remote_mgt_ssh", "1"},
           {"sshd_enable", "1"},
           {"sshd_wanport", "2222"},
           {"limit_ssh", "1"}});
    EXPECT_EQ(ask("wan", "10.0.0.2", 8080), "web") << "remote web management is not reachable";
    // New connections to the guarded port from one address within 60 s:
    // the first three pass; from the fifth on the chain drops. (Whether the
    // fourth still passes through the once-a-minute limit depends on how
    // the kernel's recent match counts the "--set" and "--update" of one
    // packet; this kernel counts both, so the limit's one pass is the third.)
    std::vector<std::string> got;
    for (int i = 0; i < 6; ++i) got.push_back(ask("wan", "10.0.0.2", 2222));
    std::string all;
    for (const std::string &g : got) all += "[" + g + "]";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i], "ssh") << "connection " << i + 1 << " refused: " << all;
    for (int i = 4; i < 6; ++i) EXPECT_EQ(got[i], "") << "connection " << i + 1 << " not dropped: " << all;
}

// The loader rejects the rule file (mangle and nat are loaded, the filter
// table is not): the fail-closed rules keep the WAN away from the router and
// the LAN, through the port forward and the redirect as well as routed
// directly, while the LAN still reaches the router. The log names the line.
TEST_F(Traffic, RejectedRuleFileFailsClosed) {
    serve("", 80, "router");
    serve("lan1", 80, "lan1");
    route_lan_from_wan();
    start({{"forward_spec", "web>on>tcp>8080>192.168.1.10>80"}, {"remote_management", "1"}, {"http_wanport", "8000"}},
          false);
    EXPECT_TRUE(sb.logged("rejected /tmp/.ipt at line ")) << log();
    EXPECT_TRUE(sb.logged(": \"-A INPUT -p tcp --dport 70000 -j ACCEPT\" (")) << log();
    EXPECT_TRUE(sb.logged("fail-closed rules loaded")) << log();
    EXPECT_EQ(ask("wan", "10.0.0.2", 80), "") << "the router's web server is open to the WAN";
    EXPECT_EQ(ask("wan", "10.0.0.2", 8000), "") << "the remote-management redirect reaches the router";
    EXPECT_EQ(ask("wan", "10.0.0.2", 8080), "") << "the port forward reaches the LAN";
    EXPECT_EQ(ask("wan", "192.168.1.10", 80), "") << "the WAN is forwarded into the LAN";
    EXPECT_EQ(ask("wan", "192.168.1.1", 80), "") << "the router's LAN address is open to the WAN";
    EXPECT_EQ(ask("lan2", "192.168.1.1", 80), "router") << "the LAN lost the router";
}

// The rule file cannot be written at all (here a folder stands in its
// place; on a router /tmp may be full): no older rules to fall back on, so the
// fail-closed rules go in, from their own file or, when that cannot be written
// either, by single commands.
void Traffic::expect_closed_without_rule_file(bool no_fail_closed_file) {
    serve("", 80, "router");
    serve("lan1", 80, "lan1");
    route_lan_from_wan();
    sb.write("/tmp/.ipt/blocked", "");
    if (no_fail_closed_file) sb.write("/tmp/.ipt.closed/blocked", "");
    start({{"forward_spec", "web>on>tcp>8080>192.168.1.10>80"}});
    EXPECT_TRUE(sb.logged("error: cannot write /tmp/.ipt: ")) << log();
    EXPECT_TRUE(sb.logged("fail-closed rules loaded")) << log();
    EXPECT_EQ(ask("wan", "10.0.0.2", 80), "") << "the router's web server is open to the WAN";
    EXPECT_EQ(ask("wan", "10.0.0.2", 8080), "") << "the port forward reaches the LAN";
    EXPECT_EQ(ask("wan", "192.168.1.10", 80), "") << "the WAN is forwarded into the LAN";
    EXPECT_EQ(ask("lan2", "192.168.1.1", 80), "router") << "the LAN lost the router";
    EXPECT_EQ(ask("lan2", "192.168.1.10", 80), "lan1") << "the LAN lost its own hosts";
}

TEST_F(Traffic, UnwritableRuleFileFailsClosed) { expect_closed_without_rule_file(false); }
TEST_F(Traffic, UnwritableRuleFolderFailsClosedByCommands) { expect_closed_without_rule_file(true); }

// A DHCP WAN before its lease (the link is there, the address not yet):
// connection tracking is on, new connections from the WAN segment reach
// neither the router nor the LAN, while DHCP replies and the replies to the
// LAN's own connections pass.
TEST_F(Traffic, DhcpWanBeforeItsLeaseIsClosedToTheWan) {
    serve("", 80, "router");
    serve("lan1", 80, "lan1");
    serve("wan", 80, "wan");
    serve_udp("", 68, "client");
    serve_udp("", 1900, "router-udp");
    route_lan_from_wan();
    start({{"wan_ipaddr", ""}, {"wan_netmask", ""}, {"wan_gateway", ""}, {"wanup", "0"}});
    EXPECT_EQ(ask("wan", "10.0.0.2", 80), "") << "the router's web server is open to the WAN";
    EXPECT_EQ(ask("wan", "192.168.1.1", 80), "") << "the router's LAN address is open to the WAN";
    EXPECT_EQ(ask("wan", "192.168.1.10", 80), "") << "the WAN is forwarded into the LAN";
    EXPECT_EQ(ask_udp("wan", "10.0.0.2", 1900, 5000), "") << "a UDP service of the router is open to the WAN";
    EXPECT_EQ(ask_udp("wan", "10.0.0.2", 68, 67), "client") << "DHCP replies do not reach the client";
    EXPECT_EQ(ask("lan1", "10.0.0.1", 80), "wan") << "the replies to the LAN's own connections are dropped";
    EXPECT_EQ(ask("lan2", "192.168.1.1", 80), "router") << "the LAN lost the router";
}

// An L2TP WAN whose tunnel is not up yet has no WAN address: its underlay
// still dials (the tunnel server's replies pass), and nothing new from the
// WAN segment reaches the router.
TEST_F(Traffic, TunnelWanWithoutAddressStillDials) {
    serve("", 80, "router");
    serve_udp("wan", 1701, "lns");
    serve_udp("", 1702, "router-udp");
    start({{"wan_proto", "l2tp"}, {"wan_ipaddr", "0.0.0.0"}, {"l2tp_get_ip", ""}, {"pppd_pppifname", ""},
           {"l2tp_server_ip", "10.0.0.1"}, {"l2tp_use_dhcp", "0"}, {"wanup", "0"}});
    EXPECT_EQ(ask_udp("", "10.0.0.1", 1701, 1701), "lns") << "the tunnel server's reply is dropped";
    EXPECT_EQ(ask_udp("wan", "10.0.0.2", 1702, 5001), "") << "a new UDP exchange from the WAN reaches the router";
    EXPECT_EQ(ask("wan", "10.0.0.2", 80), "") << "the router's web server is open to the WAN";
}

// Access limits hold on every path: remote SSH is limited to sources the WAN
// host is not among, and a port forward works through its mapping; a WAN
// host that routes to the LAN directly reaches neither the router's SSH nor
// the forwarded host's port.
TEST_F(Traffic, AccessLimitsHoldWhenTheWanRoutesToTheLan) {
    serve("", 22, "ssh");
    serve("lan1", 80, "lan1");
    route_lan_from_wan();
    start({{"remote_mgt_ssh", "1"},
           {"sshd_enable", "1"},
           {"sshd_wanport", "2222"},
           {"remote_ip_any", "0"},
           {"remote_ip", "10.0.0.50 60"},
           {"forward_spec", "web>on>tcp>8080>192.168.1.10>80"}});
    EXPECT_EQ(ask("wan", "10.0.0.2", 2222), "") << "the redirect takes a source outside remote_ip";
    EXPECT_EQ(ask("wan", "192.168.1.1", 22), "") << "a source outside remote_ip reaches SSH directly";
    EXPECT_EQ(ask("wan", "10.0.0.2", 8080), "lan1") << "the port forward does not reach the LAN server";
    EXPECT_EQ(ask("wan", "192.168.1.10", 80), "") << "the forwarded port is reachable without the mapping";
}

// The link-local address of dev in host ns ("" for the router) once it is
// usable (duplicate detection over), "" when it does not become so.
std::string link_local(const harness::Sandbox &sb, const std::string &ns, const std::string &dev) {
    const std::string show = in(ns) + "ip -6 -o addr show dev " + dev + " scope link";
    std::string seen;
    const bool ready = harness::Sandbox::wait_until([&] {
        seen = sb.sh(show).out;
        return seen.find("fe80::") != std::string::npos && seen.find("tentative") == std::string::npos;
    });
    if (!ready) {
        ADD_FAILURE() << "no usable link-local address on " << dev << " in '" << ns << "': " << seen;
        return "";
    }
    const size_t at = seen.find("fe80::");
    return seen.substr(at, seen.find('/', at) - at);
}

// The router's own services over IPv6: a LAN host reaches them from its
// link-local address, a neighbour on the WAN link does not (before, every
// link-local source was let in from any interface).
TEST_F(Traffic, LinkLocalSourcesReachTheRouterFromTheLanOnly) {
    sb.spawn({"python3", "-c",
              "import socket\ns = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)\n"
              "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\ns.bind(('::', 2121))\ns.listen(8)\n"
              "while True:\n    c, _ = s.accept()\n    c.sendall(b'router\\n')\n    c.close()\n"});
    ASSERT_TRUE(harness::Sandbox::wait_until([&] { return !sb.sh("ss -ltnH 'sport = :2121'").out.empty(); }));
    start({{"ipv6_enable", "1"}});
    const std::string wan_side = link_local(sb, "", "eth1"), lan_side = link_local(sb, "", "br0");
    ASSERT_FALSE(wan_side.empty());
    ASSERT_FALSE(lan_side.empty());
    ASSERT_FALSE(link_local(sb, "wan", "wan0").empty());
    ASSERT_FALSE(link_local(sb, "lan1", "eth0").empty());
    EXPECT_EQ(ask("lan1", lan_side + "%eth0", 2121), "router") << sb.sh("ip6tables -S INPUT").out;
    EXPECT_EQ(ask("wan", wan_side + "%wan0", 2121), "") << sb.sh("ip6tables -S INPUT").out;
}

}  // namespace
