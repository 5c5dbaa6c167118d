// stop_firewall empties every table the start filled and removes the
// one-to-one NAT aliases it made; the start makes exactly those aliases.
#include <gtest/gtest.h>

#include "tests/firewall/fw_sandbox.h"

namespace {

using namespace fw_test;

TEST(StopFirewall, EmptiesTheTablesAndRemovesTheAliases) {
    harness::Sandbox sb;
    ASSERT_EQ(sb.sh("ip link add br0 type bridge && ip link add eth1 type bridge").status, 0);
    // The second entry is off but keeps its number; the third lacks a field
    // and takes none.
    prepare(sb, with(gateway_settings(), {{"forward_ip", "cam>on>10.0.0.100>192.168.1.100 "
                                                         "spare>off>10.0.0.101>192.168.1.101 "
                                                         "broken>on>10.0.0.102 "
                                                         "nas>on>10.0.0.103>192.168.1.103"},
                                          {"forward_spec", "web>on>tcp>8080>192.168.1.10>80"}}));
    ASSERT_EQ(start_firewall(sb).status, 0);
    expect_loaded(sb);
    EXPECT_EQ(sb.calls("ifconfig"),
              (std::vector<std::vector<std::string>>{{"eth1:0", "10.0.0.100", "netmask", "255.255.255.255", "up"},
                                                     {"eth1:2", "10.0.0.103", "netmask", "255.255.255.255", "up"}}));

    ASSERT_EQ(sb.run({"service", "firewall", "stop"}).status, 0);
    for (const char *table : {"filter", "nat", "mangle", "raw"})
        EXPECT_TRUE(table_rules(iptables_save(sb, table), table).empty()) << iptables_save(sb, table);
    std::vector<std::vector<std::string>> calls = sb.calls("ifconfig");
    ASSERT_EQ(calls.size(), 6u);
    // Every word of forward_ip, numbered without any field check.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(calls[2 + k], (std::vector<std::string>{"eth1:" + std::to_string(k), "0.0.0.0"}));
    EXPECT_EQ(sb.calls("wrtbwmon").back(), (std::vector<std::string>{"setup", "/tmp/bw.db"}));
    EXPECT_TRUE(sb.exists("/tmp/.fw_lock"));
}

}  // namespace
