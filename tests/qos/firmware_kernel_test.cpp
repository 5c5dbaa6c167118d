// The commands a QoS start makes on a kernel that has what the firmware's
// has (IMQ, HFSC, every leaf discipline, the u32 mark match): the tools are
// stand-ins that answer every probe with "present" and write each command,
// in order, to one transcript, which is compared whole with the expected one.
#include "tests/qos/qos_sandbox.h"

namespace {

using namespace qos_test;

constexpr const char *TRANSCRIPT = "/tmp/transcript";

// tc: a batch is copied into the transcript; the probe's filter dump shows
// the mark match it was given.
constexpr const char *FAKE_TC = R"SH(#!/bin/sh
if [ "$1" = -force ] && [ "$2" = -batch ]; then
  echo "tc -batch $3" >> /tmp/transcript; sed 's/^/  /' "$3" >> /tmp/transcript; exit 0
fi
if [ "$1" = filter ] && [ "$2" = show ]; then
  echo "filter parent 1: protocol ip pref 1 u32 chain 0 fh 800::800 flowid 1:1"
  echo "  mark 0x0100 0xfff00 (success 0)"; exit 0
fi
echo "tc $*" >> /tmp/transcript
)SH";
// iptables and ip6tables write their argument vector; a loader checking
// (--test) says yes, a loader loading copies its file.
constexpr const char *FAKE_IPTABLES = R"SH(#!/bin/sh
echo "${0##*/} $*" >> /tmp/transcript
)SH";
constexpr const char *FAKE_RESTORE = R"SH(#!/bin/sh
[ "$1" = --test ] && exit 0
echo "${0##*/} $1" >> /tmp/transcript; sed 's/^/  /' "$2" >> /tmp/transcript
)SH";

// The router's interfaces on that kernel: the IMQ module's queue devices
// (veths stand in) and a second LAN port that is a bridge member.
constexpr const char *FIRMWARE_LINKS = R"SH(set -e
ip link add imq0 type veth peer name q_imq0
ip link add imq1 type veth peer name q_imq1
ip link add eth2 type veth peer name p_eth2
ip link set eth2 master br0 up
)SH";

Settings firmware_settings() {
    return with(shaped_settings(),
                {
                    {"qos_type", "1"},
                    {"svqos_aqd", "fq_codel"},
                    {"ipv6_enable", "1"},
                    {"svqos_svcs", "ftp tcp 20:21 20 | dns both 53:53 10 | skype l7 0:0 40 | BitTorrent p2p 0:0 40 |"},
                    {"svqos_pkts", "ICMP | ACK |"},
                    {"svqos_macs", std::string(LAN1_MAC) + " 500 1000 laptop 0 0 |"},
                    {"svqos_ips", "192.168.1.20 300 600 0 10 |"},
                    {"svqos_devs", "eth2 200 400 0 0 none | lan1r 100 200 0 10 ssh |"},
                    {"eth2_bridged", "1"},
                    {"lan1r_bridged", "0"},
                    {"block_loopback", "0"},
                });
}

class FirmwareKernel : public ::testing::Test {
protected:
    harness::Sandbox sb;

    void start(const Settings &settings) {
        prepare(sb, settings);
        ASSERT_EQ(sb.sh(FIRMWARE_LINKS).status, 0);
        sb.write("/sbin/tc", FAKE_TC, 0755);
        for (const char *tool : {"iptables", "ip6tables"}) sb.write(std::string("/sbin/") + tool, FAKE_IPTABLES, 0755);
        for (const char *tool : {"iptables-restore", "ip6tables-restore"})
            sb.write(std::string("/sbin/") + tool, FAKE_RESTORE, 0755);
        harness::RunResult r = service(sb, "start");
        ASSERT_EQ(r.status, 0) << r.err;
    }

    void expect_transcript(const std::string &name) {
        fw_test::expect_same_lines(sb.read(TRANSCRIPT).value_or(""),
                                   harness::source_file("tests/qos/data/" + name + ".transcript"), name);
        for (const char *substitute : {"no IMQ", "no HFSC", "queue discipline", "mark match", "before the packet filter"})
            EXPECT_FALSE(sb.logged(substitute)) << "substituted though present: " << substitute << "\n" << log_text(sb);
    }
};

TEST_F(FirmwareKernel, WanShapedWithEveryKindOfClient) {
    start(firmware_settings());
    expect_transcript("firmware_wan");
    EXPECT_EQ(sb.read("/tmp/aqos_macs"), std::string(LAN1_MAC) + "\n");
    EXPECT_EQ(sb.read("/tmp/aqos_ips"), "192.168.1.20\n");
}

TEST_F(FirmwareKernel, LanShaped) {
    start(with(firmware_settings(), {{"wshaper_dev", "LAN"}, {"svqos_macs", ""}, {"svqos_ips", ""}, {"ipv6_enable", "0"}}));
    expect_transcript("firmware_lan");
}

}  // namespace
