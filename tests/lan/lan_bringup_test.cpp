// `service lan start|stop` on veth ports named like the board's: the bridge
// br0 with its members, addresses and routes as the kernel reports them.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/lan/lan_test_support.h"

namespace {

using harness::Sandbox;
using lan_test::Settings;

const char *const BASE_MAC = "00:11:22:33:44:50";
// What lan_ifnames holds when the board has no port list of its own. It names more interfaces than
// prepare() creates; the absent ones must not disturb the start.
const char *const FULL_LIST = "ixp0 ixp1 eth0 eth1 wlan0 wlan1 wlan2 wlan3 ofdm";

Settings lan_settings() {
    return {{"lan_ipaddr", "192.168.1.1"}, {"lan_netmask", "255.255.255.0"}, {"lan_gateway", "0.0.0.0"},
            {"wan_proto", "dhcp"},         {"lan_stp", "0"}};
}

// A router with ports ixp0, ixp1 and eth0 and one radio, settings seeded, shims in place.
void prepare(const Sandbox &sb, const std::string &brand, const Settings &extra) {
    sb.board({{"brand", brand}, {"base_mac", BASE_MAC}, {"radios", "1"}});
    Settings s = lan_settings();
    // Assignment replaces a default of the same name, so a case can turn wan_proto from dhcp to
    // disabled.
    for (const auto &[k, v] : extra) s[k] = v;
    sb.seed(s);
    for (const char *shim : {"gratarp", "ead", "event"}) sb.shim(shim);
    lan_test::add_ports(sb, {"ixp0", "ixp1", "eth0"});
}

// The ASSERT ends only this helper. After a failed start the calling test is marked as failed but
// still runs its remaining checks.
void start_lan(const Sandbox &sb) {
    harness::RunResult r = sb.run({"service", "lan", "start"});
    ASSERT_EQ(r.status, 0) << r.err;
}

// An empty wan means that both WAN settings must be empty, and a null logged means that the log is
// not looked at.
struct PortCase {
    const char *name;
    const char *brand;
    Settings settings;
    const char *members;  // of br0, sorted
    const char *wan;      // wan_ifname and wan_ifnames afterwards
    const char *lan_ifnames;
    const char *logged = nullptr;
};

// The WAN port is the one missing from the members. With brand 1 that is ixp1; wan_ifname2=eth0
// moves the role to eth0, and ixp1 joins the bridge instead. A disabled WAN or a radio in mode wet
// leaves no WAN port, so all three are members. With brand 10511 ixp0 is the WAN port, and ixp1 is
// in neither the bridge nor lan_ifnames. The bad wan_ifname2 must end like the first row, plus a
// log line.
const PortCase PORT_CASES[] = {
    {"other_family_leaves_ixp1_out", "1", {}, "eth0 ixp0", "ixp1", FULL_LIST},
    {"family_10511_has_ixp0_as_wan", "10511", {}, "eth0", "ixp0", "ixp0 eth0 eth1 wlan0 wlan1 wlan2 wlan3 ofdm"},
    {"disabled_wan_puts_every_port_in", "1", {{"wan_proto", "disabled"}}, "eth0 ixp0 ixp1", "", FULL_LIST},
    {"wan_ifname2_chooses_the_wan_port", "1", {{"wan_ifname2", "eth0"}}, "ixp0 ixp1", "eth0", FULL_LIST},
    {"client_bridge_radio_means_no_wan_port", "1", {{"wlan0_mode", "wet"}}, "eth0 ixp0 ixp1", "", FULL_LIST},
    {"hostile_wan_ifname2_falls_back", "1", {{"wan_ifname2", "eth0;reboot"}}, "eth0 ixp0", "ixp1", FULL_LIST,
     "is no interface name"},
};

class LanPorts : public ::testing::TestWithParam<PortCase> {};

TEST_P(LanPorts, BridgeMembersAndRecordedPorts) {
    const PortCase &c = GetParam();
    Sandbox sb;
    prepare(sb, c.brand, c.settings);
    start_lan(sb);
    EXPECT_EQ(lan_test::members_of(sb, "br0"), c.members);
    EXPECT_EQ(sb.setting("lan_ifname"), "br0");
    EXPECT_EQ(sb.setting("wan_ifname"), c.wan);
    EXPECT_EQ(sb.setting("wan_ifnames"), c.wan);
    EXPECT_EQ(sb.setting("lan_ifnames"), c.lan_ifnames);
    if (c.logged) {
        EXPECT_TRUE(sb.logged(c.logged));
    }
}

INSTANTIATE_TEST_SUITE_P(Lan, LanPorts, ::testing::ValuesIn(PORT_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Lan, StartGivesBridgeItsAddressMacLoopbackAndAnnouncement) {
    Sandbox sb;
    prepare(sb, "1", {{"eth0_mtu", "1400"}});
    start_lan(sb);
    EXPECT_TRUE(lan_test::is_up(sb, "br0"));
    EXPECT_EQ(lan_test::addresses_of(sb, "br0"), "192.168.1.1/24");
    std::string lan_mac = sb.setting("lan_hwaddr");
    // The case is ignored because ip prints addresses in lower case, while the setting may hold
    // upper-case digits.
    EXPECT_EQ(strcasecmp(lan_test::mac_of(sb, "br0").c_str(), lan_mac.c_str()), 0) << lan_mac;
    EXPECT_EQ(lan_test::sysfs(sb, "eth0", "mtu"), "1400");
    EXPECT_EQ(lan_test::sysfs(sb, "br0", "bridge/stp_state"), "0");
    EXPECT_EQ(lan_test::jq(sb, "ip -j route show 127.0.0.0/8", ".[0].dev"), "lo");
    EXPECT_EQ(lan_test::addresses_of(sb, "lo"), "127.0.0.1/8");
    EXPECT_EQ(lan_test::call_lines(sb, "gratarp"), std::vector<std::string>{"br0"});
    // One call names every wired port, the WAN port ixp1 included, although that one is not in the
    // bridge.
    EXPECT_EQ(lan_test::call_lines(sb, "ead"), std::vector<std::string>{"-d ixp0 -d ixp1 -d eth0 -B"});
    EXPECT_EQ(lan_test::jq(sb, "ip -j route show default", "length"), "0");  // lan_gateway 0.0.0.0
}

// With ixp0 taken out and ixp1 as the WAN port, eth0 is the only member left. The announcements
// are compared in order: the unbridged port comes before the bridge.
TEST(Lan, UnbridgedPortGetsItsOwnAddressAndAnnouncement) {
    Sandbox sb;
    prepare(sb, "1", {{"ixp0_bridged", "0"}, {"ixp0_ipaddr", "10.1.1.1"}, {"ixp0_netmask", "255.255.255.0"}});
    start_lan(sb);
    EXPECT_EQ(lan_test::members_of(sb, "br0"), "eth0");
    EXPECT_EQ(lan_test::addresses_of(sb, "ixp0"), "10.1.1.1/24");
    EXPECT_EQ(lan_test::call_lines(sb, "gratarp"), (std::vector<std::string>{"ixp0", "br0"}));
}

TEST(Lan, LanGatewayBecomesTheDefaultRoute) {
    Sandbox sb;
    prepare(sb, "1", {{"lan_gateway", "192.168.1.254"}});
    start_lan(sb);
    EXPECT_EQ(lan_test::jq(sb, "ip -j route show default", ".[0].gateway + \" \" + .[0].dev"), "192.168.1.254 br0");
}

// The second start runs on the settings the first one wrote, such as lan_ifnames and lan_hwaddr.
// Members, hardware address and WAN port must come out the same, so nothing that start derives may
// drift when it is derived again.
TEST(Lan, StopTakesTheBridgeAwayAndStartBuildsTheSameAgain) {
    Sandbox sb;
    prepare(sb, "1", {});
    start_lan(sb);
    std::string members = lan_test::members_of(sb, "br0"), mac = lan_test::mac_of(sb, "br0");
    ASSERT_EQ(members, "eth0 ixp0");

    ASSERT_EQ(sb.run({"service", "lan", "stop"}).status, 0);
    EXPECT_FALSE(lan_test::link_exists(sb, "br0"));
    // The port itself outlives the bridge: it is detached and set down, ready to be added again.
    EXPECT_EQ(lan_test::master_of(sb, "ixp0"), "");
    EXPECT_FALSE(lan_test::is_up(sb, "ixp0"));
    EXPECT_TRUE(lan_test::link_exists(sb, "ixp1"));  // the WAN port is left alone

    start_lan(sb);
    EXPECT_EQ(lan_test::members_of(sb, "br0"), members);
    EXPECT_EQ(lan_test::mac_of(sb, "br0"), mac);
    EXPECT_EQ(lan_test::addresses_of(sb, "br0"), "192.168.1.1/24");
    EXPECT_EQ(sb.setting("wan_ifname"), "ixp1");
}

// The result is the radio's address minus one: 00:11:22:33:45:00 becomes 00:11:22:33:44:FF, with a
// borrow from the fifth byte. It replaces both the et0macaddr written without colons and the
// seeded lan_hwaddr, and the old wan_hwaddr is removed.
TEST(Lan, Family15895DerivesTheLanAddressFromTheRadio) {
    Sandbox sb;
    prepare(sb, "15895", {{"et0macaddr", "001122334455"}, {"wl0_hwaddr", "00:11:22:33:45:00"},
                          {"lan_hwaddr", "00:aa:bb:cc:dd:ee"}, {"wan_hwaddr", "00:aa:bb:cc:dd:ef"}});
    start_lan(sb);
    EXPECT_EQ(sb.setting("et0macaddr"), "00:11:22:33:44:FF");
    EXPECT_EQ(sb.setting("lan_hwaddr"), "00:11:22:33:44:FF");
    EXPECT_FALSE(sb.has_setting("wan_hwaddr"));
    EXPECT_EQ(lan_test::mac_of(sb, "br0"), "00:11:22:33:44:ff");
    EXPECT_EQ(lan_test::call_lines(sb, "event"), std::vector<std::string>{"5 1 15"});
}

// The LAN start runs the radio driver: the old radio goes, the new one (made
// by the iw double) joins br0 with its access point file.
TEST(Lan, StartConfiguresTheRadiosIntoTheBridge) {
    Sandbox sb;
    prepare(sb, "1", {{"wlan0_mode", "ap"}, {"wlan0_net_mode", "ng-only"}, {"wlan0_channel", "2437"},
                      {"wlan0_ssid", "lan-radio"}, {"wlan0_akm", "disabled"}});
    sb.iw_double();
    for (const char *shim : {"hostapd", "iwconfig"}) sb.shim(shim);
    start_lan(sb);
    EXPECT_EQ(lan_test::master_of(sb, "wlan0"), "br0");
    EXPECT_TRUE(sb.exists("/tmp/wlan0_hostap.conf"));
    // Recorded calls add up over the sandbox's life, so this is checked before the second start.
    EXPECT_EQ(sb.calls("hostapd").size(), 1u);

    // There is no stop in between: start has to cope with a radio that is still in the bridge.
    start_lan(sb);
    EXPECT_EQ(lan_test::master_of(sb, "wlan0"), "br0");
    const auto iw = sb.calls("iw");
    // The count runs over both starts. prepare() makes no wlan0, so the first start has none to
    // delete.
    EXPECT_EQ(std::count(iw.begin(), iw.end(), std::vector<std::string>{"wlan0", "del"}), 1)
        << "the second start deletes the first start's radio";
}

}  // namespace
