// What the QoS tests share: a router in the sandbox's namespace with a WAN
// veth and a LAN bridge, hosts behind each, the settings of a shaped WAN, and
// readers of the kernel's queues and rules.
//
//   wan (10.0.0.1) -- eth1 [router 10.0.0.2 | br0 192.168.1.1] -- lan1r~eth0 lan1 (192.168.1.10)
//
// The router forwards without translating; the WAN host routes the LAN back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/firewall/fw_sandbox.h"
#include "tests/harness/sandbox.h"
#include "tests/harness/test_data.h"

namespace qos_test {

using harness::Settings;
using harness::with;

inline constexpr const char *TC_BATCH = "/tmp/.qos_tc";
inline constexpr const char *LAN1_MAC = "02:00:00:00:01:10";

// "at NS CMD...": CMD in namespace NS's network.
inline constexpr const char *TOPOLOGY = R"(set -e
at() { ns=$1; shift; nsenter --net=/run/netns/$ns "$@"; }
mkdir -p /run/netns
ip link set lo up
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
ip netns add lan1
ip link add lan1r type veth peer name eth0 netns lan1
ip link set lan1r master br0 up
at lan1 ip link set eth0 address 02:00:00:00:01:10
at lan1 ip addr add 192.168.1.10/24 dev eth0
at lan1 ip link set eth0 up
at lan1 ip link set lo up
at lan1 ip route add default via 192.168.1.1
at wan ip route add 192.168.1.0/24 via 10.0.0.2
echo 1 > /proc/sys/net/ipv4/ip_forward
)";

// A gateway whose WAN eth1 is shaped at 2000 kbit/s up, 8000 down.
inline Settings shaped_settings() {
    return {
        {"wk_mode", "gateway"},     {"wan_proto", "dhcp"},          {"wan_iface", "eth1"},
        {"wan_ifname", "eth1"},     {"wan_ipaddr", "10.0.0.2"},     {"wan_netmask", "255.255.255.0"},
        {"wan_gateway", "10.0.0.1"}, {"wanup", "1"},                {"lan_ifname", "br0"},
        {"lan_ipaddr", "192.168.1.1"}, {"ipv6_enable", "0"},        {"sfe", "0"},
        {"wshaper_enable", "1"},    {"wshaper_dev", "WAN"},         {"wshaper_uplink", "2000"},
        {"wshaper_downlink", "8000"}, {"qos_type", "0"},            {"svqos_aqd", "sfq"},
        {"tcp_congestion_control", "cubic"},
    };
}

// A sandbox with the topology, the real iptables, and the settings seeded.
inline void prepare(const harness::Sandbox &sb, const Settings &settings) {
    harness::RunResult r = sb.sh(TOPOLOGY);
    ASSERT_EQ(r.status, 0) << r.err;
    fw_test::install_iptables(sb);
    sb.seed(settings);
}

inline harness::RunResult service(const harness::Sandbox &sb, const std::string &command) {
    return sb.run({"service", "qos", command});
}

inline std::string log_text(const harness::Sandbox &sb) {
    std::string all;
    for (const std::string &l : sb.log_lines()) all += l + "\n";
    return all;
}

// The output of a command inside, which must succeed.
inline std::string out_of(const harness::Sandbox &sb, const std::string &script) {
    harness::RunResult r = sb.sh(script);
    EXPECT_EQ(r.status, 0) << script << ": " << r.err;
    return r.out;
}

inline std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}
inline std::vector<std::string> sorted_lines(const std::string &text) {
    return sorted(harness::lines_of(text));
}

// One line per class of dev, sorted: "CLASSID PARENT RATE CEIL PRIO" as tc
// prints them ("1:10 1:1 600Kbit 2Mbit 1"; the parent of 1:1 is "root",
// an inner class has prio "-"). This tc prints HTB classes as text only.
inline std::vector<std::string> htb_classes(const harness::Sandbox &sb, const std::string &dev) {
    return sorted_lines(out_of(sb, "tc class show dev " + dev + R"( | awk '{
        id = $3; parent = "root"; prio = "-"; rate = ""; ceil = ""
        for (i = 4; i <= NF; ++i) {
            if ($i == "parent") parent = $(i + 1)
            if ($i == "prio") prio = $(i + 1)
            if ($i == "rate") rate = $(i + 1)
            if ($i == "ceil") ceil = $(i + 1)
        }
        print id, parent, rate, ceil, prio }')"));
}

// "HANDLE KIND PARENT" per qdisc of dev, sorted, from `tc -j qdisc show`.
inline std::vector<std::string> qdiscs(const harness::Sandbox &sb, const std::string &dev) {
    return sorted_lines(
        out_of(sb, "tc -j qdisc show dev " + dev + " | jq -r '.[] | \"\\(.handle) \\(.kind) \\(.parent // \"root\")\"'"));
}

// The devices the ingress filters of dev redirect to, from `tc -j filter show`.
inline std::vector<std::string> redirects(const harness::Sandbox &sb, const std::string &dev) {
    return harness::lines_of(out_of(sb, "tc -j filter show dev " + dev +
                                            " ingress | jq -r '.[] | .options.actions[]? | .to_dev'"));
}

// Packets class CLASSID of dev has sent; -1 when there is no such class.
inline long class_packets(const harness::Sandbox &sb, const std::string &dev, const std::string &classid) {
    std::string n = out_of(sb, "tc -s class show dev " + dev + " | awk '$1 == \"class\" { c = $3 } $1 == \"Sent\" && c == \"" +
                                   classid + "\" { print $4 }'");
    return n.empty() ? -1 : std::stol(n);
}

// The mangle table as iptables-save writes it, and its rule lines.
inline std::vector<std::string> mangle_rules(const harness::Sandbox &sb, const char *tool = "iptables-save") {
    return fw_test::table_rules(out_of(sb, std::string(tool) + " -t mangle"), "mangle");
}

// Packets the mangle rules containing `fragment` have counted.
inline long rule_packets(const harness::Sandbox &sb, const std::string &fragment) {
    long sum = 0;
    for (const std::string &line : harness::lines_of(out_of(sb, "iptables-save -c -t mangle")))
        if (line.rfind("[", 0) == 0 && line.find(fragment) != std::string::npos)
            sum += std::stol(line.substr(1));
    return sum;
}

// A command in host ns's network namespace, as a shell line.
inline std::string in(const std::string &ns, const std::string &command) {
    return "nsenter --net=/run/netns/" + ns + " " + command;
}

// n UDP datagrams from host ns to addr:port.
inline void send_udp(const harness::Sandbox &sb, const std::string &ns, const std::string &addr, int port, int n) {
    out_of(sb, in(ns, "bash -c 'for i in $(seq " + std::to_string(n) + "); do echo x > /dev/udp/" + addr + "/" +
                          std::to_string(port) + "; done'"));
}

// n UDP datagrams from host ns, source port sport, to addr:port (an
// unconnected socket: an ICMP error for one datagram does not stop the next).
inline void send_udp_from(const harness::Sandbox &sb, const std::string &ns, int sport, const std::string &addr, int port,
                          int n) {
    out_of(sb, in(ns, "perl -MIO::Socket::INET -MSocket -e '$s = IO::Socket::INET->new(Proto => \"udp\", LocalPort => " +
                          std::to_string(sport) + ") or die \"socket: $!\"; $to = pack_sockaddr_in(" +
                          std::to_string(port) + ", inet_aton(\"" + addr + "\")); $s->send(\"x\", 0, $to) or die " +
                          "\"send: $!\" for 1.." + std::to_string(n) + "'"));
}

// Waits until class classid of dev has sent at least n packets; false (and
// a failure naming what it saw) otherwise.
inline bool wait_class_packets(const harness::Sandbox &sb, const std::string &dev, const std::string &classid, long n) {
    long seen = -1;
    if (harness::Sandbox::wait_until([&] { return (seen = class_packets(sb, dev, classid)) >= n; })) return true;
    ADD_FAILURE() << dev << " class " << classid << " sent " << seen << " packets, expected at least " << n << "\n"
                  << out_of(sb, "tc -s class show dev " + dev);
    return false;
}

}  // namespace qos_test
