// What the DNS tests share: a LAN's settings, expected files from the source
// tree, and the daemons' own checkers as oracles. (The sandbox brings the
// image files the server uses, /etc/rfc6761.conf and /etc/lease_update.sh.)
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/harness/test_data.h"

namespace dns_test {

using harness::lines_of;
using harness::Settings;
using harness::source_file;
using harness::with;

// A router whose LAN br0 is 192.168.1.1/24 and hands out 50 addresses.
inline Settings lan_settings() {
    return {
        {"lan_ifname", "br0"},        {"lan_ipaddr", "192.168.1.1"}, {"lan_netmask", "255.255.255.0"},
        {"lan_proto", "dhcp"},        {"lan_domain", "home.lan"},    {"dhcp_domain", "lan"},
        {"dhcpfwd_enable", "0"},      {"dnsmasq_enable", "1"},       {"dhcp_start", "192.168.1.100"},
        {"dhcp_num", "50"},           {"dhcp_lease", "1440"},        {"auth_dnsmasq", "1"},
        {"dns_dnsmasq", "1"},         {"static_leasenum", "0"},      {"router_name", "velmar"},
        {"wan_proto", "disabled"},
    };
}

inline bool has_line(const std::string &text, const std::string &line) {
    for (const std::string &l : lines_of(text))
        if (l == line) return true;
    return false;
}

// The real server's own check of a configuration file inside the sandbox.
inline void expect_dnsmasq_accepts(const harness::Sandbox &sb, const std::string &path = "/tmp/dnsmasq.conf") {
    harness::RunResult r = sb.run({"/usr/sbin/dnsmasq", "--test", "-C", path});
    EXPECT_EQ(r.status, 0) << "dnsmasq refused " << path << ":\n"
                           << r.out << r.err << "\n--- file:\n"
                           << sb.read(path).value_or("(missing)");
    EXPECT_NE((r.out + r.err).find("syntax check OK"), std::string::npos) << r.out << r.err;
}

}  // namespace dns_test
