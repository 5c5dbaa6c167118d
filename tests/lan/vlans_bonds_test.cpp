// Rows vlantagging, bonding, config_vlan and setup_vlans. This kernel has no
// 802.1Q or bonding support, so these steps are checked through the command
// lines recorded by shims, and the switch files in a folder of the private
// root that stands for "/proc/switch" (VELMAR_SWITCH_DIR).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/lan/lan_test_support.h"

namespace {

using harness::Sandbox;
using lan_test::call_lines;
using Lines = std::vector<std::string>;

// Expected vconfig calls for an entry with no priority and no kind, such as "eth0>6". The naming
// scheme has to come first: it makes "add eth0 6" create eth0.6, the name the next eight calls
// use. Without a priority, each of 0 to 7 maps to 0.
const Lines EGRESS_Q_6 = {"set_name_type DEV_PLUS_VID_NO_PAD", "add eth0 6",
                          "set_egress_map eth0.6 0 0", "set_egress_map eth0.6 1 0",
                          "set_egress_map eth0.6 2 0", "set_egress_map eth0.6 3 0",
                          "set_egress_map eth0.6 4 0", "set_egress_map eth0.6 5 0",
                          "set_egress_map eth0.6 6 0", "set_egress_map eth0.6 7 0"};

TEST(Vlantagging, KindSelectsIpOrVconfigAndOtherKindsAreIgnored) {
    Sandbox sb;
    sb.shim("vconfig");
    sb.shim("ip", {.run_real = true, .env = {}});
    // Fields are interface, VLAN id, priority, kind. "eth0>5>3>1" has kind 1 and goes to ip with
    // priority 3; "eth0>6" has no kind and goes to vconfig; "eth0>7>2>2" has kind 2 and reaches
    // neither tool. "eth0>bad>1" has no usable id, and the bare "eth0" has none at all.
    sb.seed({{"vlan_tags", "eth0>5>3>1 eth0>6 eth0>7>2>2 eth0>bad>1 eth0"}, {"eth0.5_bridged", "0"},
             {"eth0.5_ipaddr", "10.5.0.1"}, {"eth0.5_netmask", "255.255.255.0"}});
    ASSERT_EQ(sb.run({"service", "vlantagging", "start"}).status, 0);
    // The whole list is compared, so an ip call for eth0.7 or for a malformed entry would fail
    // here. Priority 3 shows up as the target of all eight mappings.
    EXPECT_EQ(call_lines(sb, "ip"),
              Lines{"link add link eth0 name eth0.5 type vlan proto 802.1ad id 5 egress-qos-map 0:3 1:3 2:3 3:3 "
                    "4:3 5:3 6:3 7:3"});
    EXPECT_EQ(call_lines(sb, "vconfig"), EGRESS_Q_6);
    EXPECT_TRUE(sb.logged("entry \"eth0>bad>1\" skipped"));
}

TEST(Vlantagging, StopRemovesTheInterfacesThatExistByTheirKind) {
    Sandbox sb;
    sb.shim("vconfig");
    // eth0.8 is in the setting below but gets no link here, so it stands for a VLAN that was never
    // created.
    lan_test::add_ports(sb, {"eth0.5", "eth0.6", "eth0.7"});
    sb.seed({{"vlan_tags", "eth0>5>0>1 eth0>6 eth0>7>0>2 eth0>8"}});
    ASSERT_EQ(sb.run({"service", "vlantagging", "stop"}).status, 0);
    // One "rem" only: eth0.5 is removed through ip, eth0.7 is kept, and the absent eth0.8 is
    // passed over. The vconfig shim only records, so eth0.6 is judged by its command line and not
    // by whether the link is gone.
    EXPECT_EQ(call_lines(sb, "vconfig"), (Lines{"set_name_type DEV_PLUS_VID_NO_PAD", "rem eth0.6"}));
    EXPECT_FALSE(lan_test::link_exists(sb, "eth0.5"));  // real `ip link delete`
    EXPECT_TRUE(lan_test::link_exists(sb, "eth0.7"));   // kind 2: left alone
}

TEST(Bonding, ModuleLoadedOnceBeforeTheFirstBondWithCheckedParameters) {
    Sandbox sb;
    for (const char *shim : {"insmod", "ifenslave", "ifconfig"}) sb.shim(shim);
    // bond0 appears twice to give it two members, "x;y" is not a valid interface name, and bond2
    // names no member. The type carries a second module parameter after a space, which must not
    // reach insmod.
    sb.seed({{"bondings", "bond0>eth1 bond0>eth2 bond1>x;y bond2"}, {"bonding_type", "802.3ad max_bonds=64"},
             {"bonding_number", "2"}, {"bonding_policy", "layer3+4"}});
    ASSERT_EQ(sb.run({"service", "bonding", "start"}).status, 0);
    // A single line for several bondings entries proves the module is loaded once. The unknown
    // type falls back to balance-rr as a whole, so max_bonds is the 2 from bonding_number and not
    // the 64 hidden in the type.
    EXPECT_EQ(call_lines(sb, "insmod"),
              Lines{"bonding miimon=1000 downdelay=200 updelay=200 mode=balance-rr max_bonds=2 "
                    "xmit_hash_policy=layer3+4"});
    EXPECT_EQ(call_lines(sb, "ifenslave"), (Lines{"bond0 eth1", "bond0 eth2"}));
    // The bond is brought up once per accepted entry, hence bond0 twice. bond1 and bond2 are
    // missing because their entries gave no usable member.
    EXPECT_EQ(call_lines(sb, "ifconfig"), (Lines{"bond0 0.0.0.0 up", "bond0 0.0.0.0 up"}));
    EXPECT_TRUE(sb.logged("bonding_type \"802.3ad max_bonds=64\" is not known"));
    EXPECT_TRUE(sb.logged("bad interface name"));
}

TEST(Bonding, StopTakesExistingBondsOutOfTheirBridge) {
    Sandbox sb;
    sb.shim("ifconfig");
    lan_test::add_port(sb, "bond1");
    // The bridge and the membership are real, so the check on the master below sees a real change;
    // only ifconfig is recorded.
    ASSERT_EQ(sb.sh("ip link add br1 type bridge && ip link set bond1 master br1").status, 0);
    sb.seed({{"bridgesif", "br1>bond1"}});
    ASSERT_EQ(sb.run({"service", "bonding", "stop"}).status, 0);
    EXPECT_EQ(lan_test::master_of(sb, "bond1"), "");
    EXPECT_EQ(call_lines(sb, "ifconfig"), Lines{"bond1 down"});
}

// A switch folder laid out like the kernel's, with every file present.
void make_switch(const Sandbox &sb) {
    std::string files = "/tmp/switch/eth0/enable /tmp/switch/eth0/reset /tmp/switch/eth0/enable_vlan";
    for (int v : {0, 1, 2, 3, 10, 20}) files += " /tmp/switch/eth0/vlan/" + std::to_string(v) + "/ports";
    for (int p = 0; p < 6; ++p)
        files += " /tmp/switch/eth0/port/" + std::to_string(p) + "/enable /tmp/switch/eth0/port/" +
                 std::to_string(p) + "/media";
    ASSERT_EQ(sb.sh("for f in " + files + "; do mkdir -p ${f%/*}; : > $f; done").status, 0);
}

const std::map<std::string, std::string> SWITCH_ENV = {{"VELMAR_SWITCH_DIR", "/tmp/switch"}};

// "<missing>" keeps a file that does not exist apart from one that is there but empty, which the
// tests read as untouched.
std::string switch_file(const Sandbox &sb, const std::string &below) {
    return sb.read("/tmp/switch/eth0/" + below).value_or("<missing>");
}

TEST(SetupVlans, PortListsBecomeMembersModesAndCpuVlans) {
    Sandbox sb;
    sb.shim("vconfig");
    sb.shim("ifconfig");
    make_switch(sb);
    // The vconfig shim creates nothing, so the link the service expects after "add eth0 10" is
    // made beforehand; without it nothing could join br0.
    lan_test::add_port(sb, "vlan10");
    ASSERT_EQ(sb.sh("ip link add br0 type bridge").status, 0);
    // Small numbers in the port lists are indexes into portvlanlist: 0 means VLAN 10 and 1 means
    // VLAN 20. Ports 0 and 3 list index 0, and port 5 lists both, which gives "0 3 5*" and "1 2
    // 5*". Port 3 also lists index 7, past the count of 2: it is logged and the rest of its list
    // still counts.
    sb.seed({{"port5vlans", "0 1 16000"}, {"vlans", "1"}, {"portvlan_count", "2"}, {"portvlanlist", "10 20"},
             {"port0vlans", "0 17000 18000"}, {"port1vlans", "1 21000"}, {"port2vlans", "1 17000 18000 19000 20000"},
             {"port3vlans", "7 0"}, {"lan_ifnames", "vlan0 eth1"}, {"vlan0ports", "0 1 5*"},
             {"wan_ifname", "vlan20"}});
    harness::RunResult r = sb.run({"service", "setup_vlans", "start"}, SWITCH_ENV);
    ASSERT_EQ(r.status, 0) << r.err;

    EXPECT_EQ(switch_file(sb, "vlan/10/ports"), "0 3 5*");
    EXPECT_EQ(switch_file(sb, "vlan/20/ports"), "1 2 5*");
    EXPECT_EQ(switch_file(sb, "port/0/media"), "100FD");
    EXPECT_EQ(switch_file(sb, "port/1/enable"), "0");
    EXPECT_EQ(switch_file(sb, "port/2/media"), "10HD");
    EXPECT_EQ(switch_file(sb, "port/3/media"), "AUTO");
    EXPECT_EQ(switch_file(sb, "port/5/enable"), "1");
    EXPECT_EQ(switch_file(sb, "port/5/media"), "");  // no media step above port 4
    EXPECT_NE(r.err.find("set port 3 to AUTO\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("configure vlan ports to 0 3 5*\n"), std::string::npos) << r.err;
    EXPECT_TRUE(sb.logged("VLAN index 7 is beyond portvlan_count"));

    // This naming scheme yields vlan10 and vlan20 instead of eth0.10, and it is set again before
    // each add.
    EXPECT_EQ(call_lines(sb, "vconfig"), (Lines{"set_name_type VLAN_PLUS_VID_NO_PAD", "add eth0 10",
                                                "set_name_type VLAN_PLUS_VID_NO_PAD", "add eth0 20"}));
    EXPECT_EQ(call_lines(sb, "ifconfig"), Lines{"vlan10 0.0.0.0 up"});  // vlan20 is the WAN
    EXPECT_EQ(lan_test::master_of(sb, "vlan10"), "br0");
}

TEST(SetupVlans, VlansOffOrVdslWaitingDoNothingElse) {
    Sandbox sb;
    sb.shim("vconfig");
    make_switch(sb);
    sb.seed({{"port5vlans", "0"}, {"vlans", "0"}, {"portvlan_count", "1"}, {"port0vlans", "0"}});
    ASSERT_EQ(sb.run({"service", "setup_vlans", "start"}, SWITCH_ENV).status, 0);
    EXPECT_EQ(switch_file(sb, "port/0/enable"), "");

    sb.seed({{"vlans", "1"}, {"wan_vdsl", "1"}, {"fromvdsl", "0"}, {"vdsl_state", "1"}});
    ASSERT_EQ(sb.run({"service", "setup_vlans", "start"}, SWITCH_ENV).status, 0);
    // The changed state shows that the run got as far as the VDSL check, so the untouched port
    // file below is not just the result of an early failure.
    EXPECT_EQ(sb.setting("vdsl_state"), "0");
    EXPECT_EQ(switch_file(sb, "port/0/enable"), "");
    EXPECT_TRUE(sb.calls("vconfig").empty());
}

TEST(ConfigVlan, WritesTheTableAndAddsVlansOnTheInterfaceWithThatAddress) {
    Sandbox sb;
    sb.shim("vconfig");
    sb.shim("ifconfig");
    make_switch(sb);
    lan_test::add_port(sb, "eth7");
    ASSERT_EQ(sb.sh("ip link set eth7 address 02:00:00:00:07:07").status, 0);
    // The interface is found in steps: vlan1hwname gives "et7", et7macaddr gives the address, and
    // the link carrying that address is eth7. No link is called et7, so using the name directly
    // would fail the vconfig check. vlan2 has no hwname and therefore gets no "add".
    sb.seed({{"vlan1ports", "0 1 5*"}, {"vlan2ports", "2\n3"}, {"vlan1hwname", "et7"},
             {"et7macaddr", "02:00:00:00:07:07"}});
    ASSERT_EQ(sb.run({"service", "config_vlan", "start"}, SWITCH_ENV).status, 0);
    EXPECT_EQ(switch_file(sb, "reset"), "1");
    EXPECT_EQ(switch_file(sb, "enable_vlan"), "1");
    EXPECT_EQ(switch_file(sb, "vlan/1/ports"), "0 1 5*");
    EXPECT_EQ(switch_file(sb, "vlan/2/ports"), "");  // a line break never reaches the file
    EXPECT_EQ(call_lines(sb, "vconfig"), (Lines{"set_name_type VLAN_PLUS_VID_NO_PAD", "add eth7 1"}));
    EXPECT_EQ(call_lines(sb, "ifconfig"), Lines{"eth7 0.0.0.0 up"});
}

}  // namespace
