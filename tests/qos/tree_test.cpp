// The class trees as the kernel holds them after `service qos start`, on a
// veth WAN and on the queue devices, read back with tc.
#include "tests/qos/qos_sandbox.h"

namespace {

using namespace qos_test;
using Lines = std::vector<std::string>;

// The base tree of a device shaped at 2 Mbit/s, then at 8 Mbit/s: the line
// class and one class per level, each level with its share guaranteed.
const std::vector<std::string> UPLINK_CLASSES = {
    "1:1 root 2Mbit 2Mbit -",         "1:10 1:1 600Kbit 2Mbit 1", "1:100 1:1 200Kbit 2Mbit 0",
    "1:20 1:1 500Kbit 2Mbit 2",       "1:30 1:1 500Kbit 2Mbit 3", "1:40 1:1 200Kbit 2Mbit 4",
};
const std::vector<std::string> DOWNLINK_CLASSES = {
    "1:1 root 8Mbit 8Mbit -",         "1:10 1:1 2400Kbit 8Mbit 1", "1:100 1:1 800Kbit 8Mbit 0",
    "1:20 1:1 2Mbit 8Mbit 2",         "1:30 1:1 2Mbit 8Mbit 3",    "1:40 1:1 800Kbit 8Mbit 4",
};
// Root HTB and one fallback leaf per level (this kernel has no sfq).
const std::vector<std::string> TREE_QDISCS = {
    "1: htb root", "10: bfifo 1:10", "100: bfifo 1:100", "20: bfifo 1:20", "30: bfifo 1:30", "40: bfifo 1:40",
};

std::vector<std::string> with_ingress(std::vector<std::string> q) {
    q.push_back("ffff: ingress ffff:fff1");
    return sorted(q);
}

class Tree : public ::testing::Test {
protected:
    harness::Sandbox sb;

    void start(const Settings &changes = {}) {
        prepare(sb, with(shaped_settings(), changes));
        harness::RunResult r = service(sb, "start");
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_FALSE(sb.logged("tc refused")) << log_text(sb) << *sb.read(TC_BATCH);
    }
};

TEST_F(Tree, WanShapedUploadOnTheWanDownloadOnAnIfbFedFromIt) {
    start();
    EXPECT_EQ(htb_classes(sb, "eth1"), sorted(UPLINK_CLASSES));
    EXPECT_EQ(qdiscs(sb, "eth1"), with_ingress(TREE_QDISCS));
    EXPECT_EQ(redirects(sb, "eth1"), Lines({"imq0"}));
    EXPECT_EQ(out_of(sb, "ip -j -d link show imq0 | jq -r '.[0].linkinfo.info_kind'"), "ifb\n");
    EXPECT_EQ(htb_classes(sb, "imq0"), sorted(DOWNLINK_CLASSES));
    EXPECT_EQ(qdiscs(sb, "imq0"), sorted(TREE_QDISCS));
    EXPECT_FALSE(out_of(sb, "ip link show imq1 2>/dev/null || true").find("imq1") != std::string::npos)
        << "the LAN side's queue device is made only when the LAN side is shaped";
    EXPECT_EQ(sb.setting("qos_done"), "1");
    // Each feature this kernel lacks is replaced once, and said so once.
    for (const char *what : {"no IMQ", "no sfq queue discipline", "mark match", "fed before the packet filter"}) {
        int n = 0;
        for (const std::string &line : sb.log_lines()) n += line.find(what) != std::string::npos;
        EXPECT_EQ(n, 1) << what << "\n" << log_text(sb);
    }
}

TEST_F(Tree, LanShapedBothQueueDevicesAndTheWanKeepsItsQueue) {
    start({{"wshaper_dev", "LAN"}});
    EXPECT_EQ(htb_classes(sb, "imq0"), sorted(DOWNLINK_CLASSES));
    EXPECT_EQ(htb_classes(sb, "imq1"), sorted(UPLINK_CLASSES));
    EXPECT_EQ(htb_classes(sb, "eth1"), Lines());
    EXPECT_EQ(redirects(sb, "eth1"), Lines({"imq0"}));
    EXPECT_EQ(redirects(sb, "br0"), Lines({"imq1"})) << "what arrives from the LAN side";
    EXPECT_EQ(redirects(sb, "lan1r"), Lines()) << "a bridge port's packets are taken at its bridge";
    for (const char *dev : {"imq0", "imq1"}) {
        EXPECT_EQ(out_of(sb, std::string("cat /sys/class/net/") + dev + "/mtu"), "1500\n") << dev;
        EXPECT_EQ(out_of(sb, std::string("cat /sys/class/net/") + dev + "/operstate"), "unknown\n") << dev << " up";
    }
}

TEST_F(Tree, HfscAskedForOnAKernelWithoutItGivesTheHtbTree) {
    start({{"qos_type", "1"}});
    EXPECT_TRUE(sb.logged("this kernel has no HFSC: HTB class trees instead")) << log_text(sb);
    EXPECT_EQ(htb_classes(sb, "eth1"), sorted(UPLINK_CLASSES));
}

TEST_F(Tree, WanOnTheBridgeShapesOnlyTheQueueDevice) {
    start({{"wan_iface", "br0"}, {"wan_ifname", "br0"}});
    EXPECT_EQ(htb_classes(sb, "br0"), Lines());
    EXPECT_EQ(htb_classes(sb, "imq0"), sorted(DOWNLINK_CLASSES));
    EXPECT_EQ(qdiscs(sb, "br0"), Lines({"0: noqueue root"}));
}

// Starts that shape nothing leave the kernel's own queue on the WAN.
TEST_F(Tree, StartsThatShapeNothing) {
    const struct {
        const char *why;
        Settings changes;
        const char *qos_done;
        const char *link;  // a client-bridge radio, or none
    } cases[] = {
        {"shaping off", {{"wshaper_enable", "0"}}, "", nullptr},
        {"a radio in client-bridge mode", {{"wlan0_mode", "wet"}}, "", "wlan0"},
        {"the WAN disabled", {{"wan_proto", "disabled"}}, "", nullptr},
        {"no downlink rate", {{"wshaper_downlink", ""}}, "", nullptr},
    };
    for (const auto &c : cases) {
        harness::Sandbox box;
        prepare(box, with(shaped_settings(), c.changes));
        if (c.link) {
            ASSERT_EQ(box.sh(std::string("ip link add ") + c.link + " type veth peer name p_" + c.link).status, 0);
        }
        ASSERT_EQ(service(box, "start").status, 0) << c.why;
        EXPECT_EQ(qdiscs(box, "eth1"), Lines({"0: noqueue root"})) << c.why;
        EXPECT_EQ(box.setting("qos_done"), c.qos_done) << c.why;
    }
}

TEST_F(Tree, StopRemovesTreesAndFeeds) {
    start();
    // Interfaces of the stop's name prefixes lose any root qdisc; others keep theirs.
    ASSERT_EQ(sb.sh("set -e; for l in vlan5 xyz0; do ip link add $l type veth peer name p_$l; ip link set $l up; "
                    "tc qdisc add dev $l root handle 1: htb; done")
                  .status,
              0);
    ASSERT_EQ(service(sb, "stop").status, 0);
    EXPECT_EQ(qdiscs(sb, "vlan5"), Lines({"0: noqueue root"}));
    EXPECT_EQ(qdiscs(sb, "xyz0"), Lines({"1: htb root"}));
    EXPECT_EQ(qdiscs(sb, "eth1"), Lines({"0: noqueue root"}));
    EXPECT_EQ(htb_classes(sb, "imq0"), Lines());
    EXPECT_EQ(sb.setting("qos_done"), "0");
    EXPECT_FALSE(sb.logged("tc refused")) << log_text(sb);
}

TEST_F(Tree, AStartAgainReplacesWhatTheLastOneBuilt) {
    start({{"svqos_macs", std::string(LAN1_MAC) + " 500 1000 laptop 0 0 |"}, {"svqos_svcs", "ssh tcp 22:22 10 |"}});
    const std::vector<std::string> rules = mangle_rules(sb), classes = htb_classes(sb, "eth1");
    // Then the LAN side is shaped: the WAN's feed goes to imq0 as before, br0's is new.
    harness::RunResult r = service(sb, "start");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(mangle_rules(sb), rules) << "a second start adds copies";
    EXPECT_EQ(htb_classes(sb, "eth1"), classes);
    EXPECT_EQ(redirects(sb, "eth1"), Lines({"imq0"}));
    sb.seed({{"wshaper_dev", "LAN"}});
    ASSERT_EQ(service(sb, "start").status, 0);
    EXPECT_EQ(redirects(sb, "br0"), Lines({"imq1"}));
    sb.seed({{"wshaper_dev", "WAN"}});
    ASSERT_EQ(service(sb, "start").status, 0);
    EXPECT_EQ(redirects(sb, "br0"), Lines()) << "a feed of an earlier start stays behind";
}

// The calls up the floors: the fast path's start without shaping and its
// stop with it; after bridge ports were taken down for their hooks, they
// come up again and the routes are set again.
TEST_F(Tree, FastPathAndRoutesThroughTheirRows) {
    prepare(sb, with(shaped_settings(), {{"wshaper_enable", "0"}, {"sfe", "1"}}));
    ASSERT_EQ(service(sb, "start").status, 0);
    EXPECT_TRUE(sb.logged("shortcut (SFE) forwarding engine successfully started")) << log_text(sb);
    EXPECT_FALSE(sb.logged("shortcut forwarding engine successfully stopped"));

    sb.shim("ifconfig", {.run_real = true});
    sb.seed({{"wshaper_enable", "1"}, {"svqos_devs", "lan1r 100 200 0 0 none |"}, {"lan1r_bridged", "1"}});
    ASSERT_EQ(out_of(sb, "ip route show default"), "");
    ASSERT_EQ(service(sb, "start").status, 0);
    EXPECT_TRUE(sb.logged("shortcut forwarding engine successfully stopped")) << log_text(sb);
    std::vector<std::vector<std::string>> lan1r;
    for (const auto &call : sb.calls("ifconfig"))
        if (!call.empty() && call[0] == "lan1r") lan1r.push_back(call);
    EXPECT_EQ(lan1r, (std::vector<std::vector<std::string>>{{"lan1r", "down"}, {"lan1r", "up"}}));
    EXPECT_NE(out_of(sb, "ip link show lan1r").find(",UP"), std::string::npos);
    EXPECT_NE(out_of(sb, "ip route show default").find("via 10.0.0.1"), std::string::npos) << "routes not set again";
}

}  // namespace
