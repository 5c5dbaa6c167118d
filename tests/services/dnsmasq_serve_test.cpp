// The real server on a LAN: a bridge br0 (192.168.1.1/24) in the sandbox and
// client namespaces on veth pairs, each running busybox udhcpc with a script
// that records the lease and configures the address.
#include <gtest/gtest.h>

#include <string>

#include "tests/services/dns_sandbox.h"
#include "tests/harness/sandbox.h"

namespace {

using dns_test::lan_settings;
using dns_test::Settings;
using dns_test::with;

constexpr const char *LEASE_SCRIPT = R"(#!/bin/sh
case "$1" in
bound|renew)
    ip addr flush dev "$interface"
    ip addr add "$ip/$mask" dev "$interface"
    echo "ip=$ip router=$router hostname=$hostname" > "/tmp/lease.$interface"
    ;;
esac
)";

// Client n lives in namespace "clientN" on vethNb, with MAC 02:00:00:00:00:0N.
// Commands enter it with nsenter (ip netns exec would remount /sys, which the
// sandbox's user namespace may not).
std::string client_mac(int n) { return "02:00:00:00:00:0" + std::to_string(n); }
std::string netns(int n) { return "--net=/run/netns/client" + std::to_string(n); }

void lan_with_clients(const harness::Sandbox &sb, int clients) {
    std::string script =
        "set -e\n"
        "ip link add br0 type bridge\n"
        "ip addr add 192.168.1.1/24 dev br0\n"
        "ip link set br0 up\n";
    for (int n = 1; n <= clients; ++n) {
        std::string ns = "client" + std::to_string(n), a = "veth" + std::to_string(n) + "a",
                    b = "veth" + std::to_string(n) + "b";
        script += "ip netns add " + ns + "\n" + "ip link add " + a + " type veth peer name " + b + "\n" +
                  "ip link set " + a + " master br0 up\n" + "ip link set " + b + " netns " + ns + "\n" +
                  "nsenter " + netns(n) + " ip link set lo up\n" + "nsenter " + netns(n) + " ip link set " + b +
                  " address " + client_mac(n) + " up\n";
    }
    harness::RunResult r = sb.sh(script);
    ASSERT_EQ(r.status, 0) << "LAN set-up failed:\n" << r.out << r.err;
    sb.write("/tmp/udhcpc.sh", LEASE_SCRIPT, 0755);
    // The server answers the names of /etc/hosts, which is the hosts file.
    ASSERT_EQ(sb.sh("ln -sf /tmp/hosts /etc/hosts").status, 0);
}

// One DHCP exchange for client n; bounded by udhcpc's own tries (5 x 1 s).
std::string get_lease(const harness::Sandbox &sb, int n) {
    std::string ifname = "veth" + std::to_string(n) + "b";
    sb.sh("rm -f /tmp/lease." + ifname);
    harness::RunResult r = sb.run({"nsenter", netns(n), "busybox", "udhcpc", "-i", ifname, "-f", "-q", "-n", "-t",
                                   "5", "-T", "1", "-s", "/tmp/udhcpc.sh"});
    std::string lease = sb.read("/tmp/lease." + ifname).value_or("");
    EXPECT_FALSE(lease.empty()) << "client " << n << " got no lease (udhcpc status " << r.status << "):\n"
                                << r.out << r.err << "\nserver configuration:\n"
                                << sb.read("/tmp/dnsmasq.conf").value_or("(missing)")
                                << "\nserver running: " << sb.sh("busybox pidof dnsmasq").out;
    return lease;
}

std::string field(const std::string &lease, const std::string &name) {
    size_t at = lease.find(name + "=");
    if (at == std::string::npos) return "";
    size_t end = lease.find_first_of(" \n", at);
    return lease.substr(at + name.size() + 1, end == std::string::npos ? end : end - at - name.size() - 1);
}

int last_octet(const std::string &ip) { return ip.empty() ? -1 : std::stoi(ip.substr(ip.rfind('.') + 1)); }

// The answer part of busybox nslookup's output (after the server's own
// lines); "" when there is none, and then the whole output is reported.
std::string resolve(const harness::Sandbox &sb, int n, const std::string &name) {
    harness::RunResult r = sb.run({"nsenter", netns(n), "busybox", "nslookup", name, "192.168.1.1"});
    size_t answer = r.out.find("Name:");
    if (answer == std::string::npos) {
        ADD_FAILURE() << "no answer for " << name << ":\n" << r.out << r.err;
        return "";
    }
    return r.out.substr(answer);
}

void start_server(const harness::Sandbox &sb, const Settings &settings, const char *row_command = "start") {
    sb.seed(settings);
    harness::RunResult r = sb.run({"service", "dnsmasq", row_command});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(harness::Sandbox::wait_until([&] { return !sb.sh("busybox pidof dnsmasq").out.empty(); }))
        << "dnsmasq is not running:\n"
        << r.out << r.err << sb.read("/tmp/dnsmasq.conf").value_or("(no configuration)");
}

const Settings SERVED = with(lan_settings(), {{"static_leasenum", "1"},
                                              {"static_leases", client_mac(2) + "=printer=192.168.1.20=60"}});

TEST(DnsmasqServes, LeasesStaticLeasesAndTheRoutersName) {
    harness::Sandbox sb;
    lan_with_clients(sb, 2);
    start_server(sb, SERVED);

    std::string dynamic = get_lease(sb, 1);
    EXPECT_GE(last_octet(field(dynamic, "ip")), 100) << dynamic;
    EXPECT_LE(last_octet(field(dynamic, "ip")), 149) << dynamic;
    EXPECT_EQ(field(dynamic, "router"), "192.168.1.1") << dynamic;

    std::string fixed = get_lease(sb, 2);
    EXPECT_EQ(field(fixed, "ip"), "192.168.1.20") << fixed;
    EXPECT_TRUE(harness::Sandbox::wait_until([&] {
        return sb.read("/tmp/dnsmasq.leases").value_or("").find("192.168.1.20 printer") != std::string::npos;
    })) << "lease database:\n"
        << sb.read("/tmp/dnsmasq.leases").value_or("(missing)");

    for (auto [name, address] : {std::pair{"velmar", "192.168.1.1"}, std::pair{"velmar.home.lan", "192.168.1.1"},
                                 std::pair{"printer.home.lan", "192.168.1.20"}}) {
        std::string answer = resolve(sb, 1, name);
        EXPECT_NE(answer.find(std::string("Address: ") + address), std::string::npos) << name << ":\n" << answer;
    }
    // A name nobody has is not answered from the hosts file.
    EXPECT_EQ(sb.run({"nsenter", netns(1), "busybox", "nslookup", "nosuchhost.home.lan", "192.168.1.1"})
                  .out.find("Name:"),
              std::string::npos);
}

TEST(DnsmasqServes, RestartPicksUpAChangedRange) {
    harness::Sandbox sb;
    lan_with_clients(sb, 1);
    start_server(sb, lan_settings());
    std::string before = get_lease(sb, 1);
    EXPECT_LE(last_octet(field(before, "ip")), 149) << before;

    start_server(sb, {{"dhcp_start", "192.168.1.200"}, {"dhcp_num", "10"}}, "restart");
    std::string after = get_lease(sb, 1);
    EXPECT_GE(last_octet(field(after, "ip")), 200) << after;
    EXPECT_LE(last_octet(field(after, "ip")), 209) << after;
}

// With leases kept in settings the shipped lease script stores each lease as
// dnsmasq_lease_<address>, and hands them back when the server restarts.
TEST(DnsmasqServes, LeasesKeptInSettingsSurviveARestart) {
    harness::Sandbox sb;
    lan_with_clients(sb, 1);
    start_server(sb, with(lan_settings(), {{"dhcpd_usenvram", "1"}}));
    std::string ip = field(get_lease(sb, 1), "ip");
    ASSERT_FALSE(ip.empty());
    std::string key = "dnsmasq_lease_" + ip;
    ASSERT_TRUE(harness::Sandbox::wait_until([&] { return sb.has_setting(key); }))
        << "no " << key << "; settings:\n" << sb.sh("nvram show | grep lease").out;
    EXPECT_NE(sb.setting(key).find(client_mac(1)), std::string::npos) << sb.setting(key);

    start_server(sb, {}, "restart");
    EXPECT_EQ(field(get_lease(sb, 1), "ip"), ip);
}

}  // namespace
