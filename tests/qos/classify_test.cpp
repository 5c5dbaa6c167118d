// Real packets through the classification: a LAN host's traffic is marked by
// the mangle rules (their counters rise) and lands in the class of its level
// on the WAN; what arrives from the WAN lands in the class of its level on
// the queue device. The router forwards between the hosts (no NAT).
#include "tests/qos/qos_sandbox.h"

namespace {

using namespace qos_test;

class Classify : public ::testing::Test {
protected:
    harness::Sandbox sb;

    void start(const Settings &changes) {
        prepare(sb, with(shaped_settings(), changes));
        harness::RunResult r = service(sb, "start");
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_FALSE(sb.logged("refused")) << log_text(sb);
    }
};

TEST_F(Classify, ServicePortsTakeTheClassOfTheirLevelBothWays) {
    start({{"svqos_svcs", "ftp tcp 21:21 20 | dns udp 53:53 10 |"}});
    send_udp(sb, "lan1", "10.0.0.1", 53, 5);
    EXPECT_GE(rule_packets(sb, "-A SVQOS_SVCS -p udp -m udp --dport 53 -j MARK --set-xmark 0xa00/0xfff00"), 5);
    wait_class_packets(sb, "eth1", "1:10", 5);
    send_udp(sb, "lan1", "10.0.0.1", 9999, 3);
    wait_class_packets(sb, "eth1", "1:30", 3);
    EXPECT_EQ(class_packets(sb, "eth1", "1:20"), 0);
    // What arrives from the WAN's port 53 is classed by its header on the
    // queue device (it has no mark before the packet filter).
    send_udp_from(sb, "wan", 53, "192.168.1.10", 9999, 3);
    wait_class_packets(sb, "imq0", "1:10", 3);
    EXPECT_EQ(class_packets(sb, "imq0", "1:20"), 0);
}

TEST_F(Classify, IcmpGoesToTheTopClassOnTheWayOutAndIn) {
    start({{"svqos_pkts", "ICMP | ACK |"}});
    ASSERT_EQ(sb.sh(in("lan1", "busybox ping -c 3 -W 2 10.0.0.1")).status, 0);
    wait_class_packets(sb, "eth1", "1:100", 3);
    wait_class_packets(sb, "imq0", "1:100", 3);
    EXPECT_GE(rule_packets(sb, "-A FILTER_OUT -p icmp -j CLASSIFY --set-class 0001:0100"), 3);
}

TEST_F(Classify, AClientsTrafficGoesToItsGroupAndItsServicesToTheGroupsLevels) {
    start({{"svqos_macs", std::string(LAN1_MAC) + " 500 1000 laptop 0 0 |"}, {"svqos_svcs", "dns udp 53:53 10 |"}});
    send_udp(sb, "lan1", "10.0.0.1", 9999, 4);
    EXPECT_GE(rule_packets(sb, std::string("-A FILTER_IN -m mac --mac-source ") + LAN1_MAC +
                                   " -m mark --mark 0x0/0xfff00 -j MARK --set-xmark 0xd500/0xfff00"),
              4);
    wait_class_packets(sb, "eth1", "1:213", 4);
    send_udp(sb, "lan1", "10.0.0.1", 53, 2);
    wait_class_packets(sb, "eth1", "1:211", 2);
    EXPECT_EQ(class_packets(sb, "eth1", "1:10"), 0) << "the client's DNS left its group";
}

TEST_F(Classify, ClientsByAddressAndByDevice) {
    const struct {
        Settings settings;
        const char *group_class;
    } cases[] = {
        {{{"svqos_ips", "192.168.1.10 500 1000 0 0 |"}}, "1:213"},
        {{{"svqos_ips", "192.168.1.99 500 1000 0 0 |"}, {"svqos_devs", "eth1 300 600 0 0 none |"}}, "1:223"},
    };
    for (const auto &c : cases) {
        harness::Sandbox box;
        prepare(box, with(shaped_settings(), c.settings));
        ASSERT_EQ(service(box, "start").status, 0);
        send_udp(box, "lan1", "10.0.0.1", 9999, 3);
        wait_class_packets(box, "eth1", c.group_class, 3);
    }
}

}  // namespace
