// Settings that try to add words, options or lines to the commands: each
// value is skipped with a log line, the values beside it still work, and no
// command carries what it tried to add. A rate that is no rate leaves no
// shaping at all, never half a tree.
#include "tests/qos/qos_sandbox.h"

namespace {

using namespace qos_test;

struct HostileList {
    const char *key, *value;
    const char *still_there;  // a rule the good record beside it gives
    const char *logged;
};

// Each hostile value carries the word EVIL (or an option that no rule here
// uses), which must appear in no command.
const HostileList LISTS[] = {
    {"svqos_svcs", "ssh tcp 22:22 10 -j EVIL | dns udp 53:53 10 |", "-A SVQOS_SVCS -p udp -m udp --dport 53", "svqos_svcs"},
    {"svqos_svcs", "ssh tcp 22:22\n-A EVIL 10 | dns udp 53:53 10 |", "-A SVQOS_SVCS -p udp -m udp --dport 53", "svqos_svcs"},
    {"svqos_svcs", "-EVIL tcp 22:22 10 | dns udp 53:53 10 |", "-A SVQOS_SVCS -p udp -m udp --dport 53", "svqos_svcs"},
    {"svqos_svcs", "ssh tcp 1:-EVIL 10 | dns udp 53:53 10 |", "-A SVQOS_SVCS -p udp -m udp --dport 53", "svqos_svcs"},
    {"svqos_svcs", "ssh tcp 22:22 +10EVIL | dns udp 53:53 10 |", "-A SVQOS_SVCS -p udp -m udp --dport 53", "svqos_svcs"},
    {"svqos_macs", "02:00:00:00:01:10 500 1000 x 0 0 -j EVIL | 02:00:00:00:01:11 500 1000 y 0 0 |",
     "--mac-source 02:00:00:00:01:11 -m mark --mark 0x0/0xfff00 -j MARK --set-xmark 0xd500/0xfff00", "svqos_macs"},
    {"svqos_macs", "-EVIL 500 1000 x 0 0 | 02:00:00:00:01:11 500 1000 y 0 0 |", "--mac-source 02:00:00:00:01:11", "svqos_macs"},
    {"svqos_macs", "02:00:00:00:01:10 -500 1000 EVIL 0 0 | 02:00:00:00:01:11 500 1000 y 0 0 |",
     "--mac-source 02:00:00:00:01:11", "svqos_macs"},
    {"svqos_ips", "192.168.1.10/33 500 1000 0 0 | 192.168.1.11 500 1000 0 0 |", "-s 192.168.1.11/32", "svqos_ips"},
    {"svqos_ips", "192.168.1.10\n-EVIL 500 1000 0 0 | 192.168.1.11 500 1000 0 0 |", "-s 192.168.1.11/32", "svqos_ips"},
    {"svqos_ips", "192.168.1.10 99999999999 1000 0 0 | 192.168.1.11 500 1000 0 0 |", "-s 192.168.1.11/32", "svqos_ips"},
    {"svqos_devs", "eth1;EVIL 100 200 0 0 none | br0 100 200 0 0 none |", "-A FILTER_IN -i br0 -j FILTER_br0_IN",
     "svqos_devs"},
    {"svqos_devs", "br0 100 200 0 0 -EVIL |", "", "svqos_devs"},
    {"svqos_pkts", "ACK | -EVIL | ICMP |", "-A FILTER_OUT -p icmp -j CLASSIFY", "svqos_pkts"},
};

TEST(Hostile, ListValuesAddNoWordOfTheirOwn) {
    for (const HostileList &c : LISTS) {
        harness::Sandbox sb;
        prepare(sb, with(shaped_settings(), {{c.key, c.value}}));
        harness::RunResult r = service(sb, "start");
        ASSERT_EQ(r.status, 0) << r.err;
        std::string mangle = out_of(sb, "iptables-save -t mangle");
        std::string batch = sb.read(TC_BATCH).value_or("");
        EXPECT_NE(mangle.find(c.still_there), std::string::npos) << c.value << "\n" << mangle;
        EXPECT_EQ(mangle.find("EVIL"), std::string::npos) << c.value << "\n" << mangle;
        EXPECT_EQ(batch.find("EVIL"), std::string::npos) << c.value << "\n" << batch;
        EXPECT_TRUE(sb.logged(c.logged)) << c.value << "\n" << log_text(sb);
        EXPECT_FALSE(sb.logged("tc refused")) << c.value << "\n" << log_text(sb);
        EXPECT_NE(out_of(sb, "tc qdisc show dev eth1").find("qdisc htb 1: root"), std::string::npos) << c.value;
    }
}

TEST(Hostile, ARateThatIsNoRateLeavesNoShaping) {
    const char *rates[] = {"0", "-5", "99999999999", "2000abc", "2000 3000", "2000\nqdisc del dev eth1 root", "-j"};
    for (const char *rate : rates) {
        harness::Sandbox sb;
        prepare(sb, shaped_settings());
        ASSERT_EQ(service(sb, "start").status, 0);
        ASSERT_EQ(sb.setting("qos_done"), "1");
        sb.seed({{"wshaper_uplink", rate}});
        harness::RunResult r = service(sb, "start");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(sb.logged("wshaper_uplink")) << rate << "\n" << log_text(sb);
        // The kernel's own queues again: a veth has none, an ifb its FIFO.
        EXPECT_EQ(qdiscs(sb, "eth1"), std::vector<std::string>({"0: noqueue root"})) << rate;
        EXPECT_EQ(qdiscs(sb, "imq0"), std::vector<std::string>({"0: pfifo_fast root"})) << rate;
        EXPECT_EQ(redirects(sb, "eth1"), std::vector<std::string>()) << rate;
        EXPECT_EQ(sb.setting("qos_done"), "0") << rate;
    }
}

TEST(Hostile, AnUnknownLeafDisciplineGetsTheFallback) {
    harness::Sandbox sb;
    prepare(sb, with(shaped_settings(), {{"svqos_aqd", "sfq limit 1; EVIL"}}));
    ASSERT_EQ(service(sb, "start").status, 0);
    EXPECT_TRUE(sb.logged("leaf discipline \"sfq limit 1; EVIL\" unknown")) << log_text(sb);
    EXPECT_EQ(sb.read(TC_BATCH).value_or("").find("EVIL"), std::string::npos);
    EXPECT_NE(out_of(sb, "tc qdisc show dev eth1").find("qdisc bfifo 30: parent 1:30"), std::string::npos);
}

}  // namespace
