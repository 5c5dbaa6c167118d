// The small radio rows: `vifs` (the virtual interfaces' addressing alone),
// `mesh_params` (the mesh points' parameters) and `vhtcaps` (the VHT
// capability text of an interface).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/wireless/radio_test_support.h"
#include "tests/wireless/wifi_test_support.h"

namespace {

using harness::Sandbox;
using radio_test::lines;
using radio_test::lines_starting;
using radio_test::master_of;
using radio_test::service;
using wifi_test::DUAL_BAND_AC;
using wifi_test::Keys;
using Lines = std::vector<std::string>;

TEST(Vifs, StartBridgesOrAddressesEachVirtualInterfaceAndStopTakesThemDown) {
    Sandbox sb;
    // Nothing here names a bridge for wlan0.1, so it falls to lan_ifname. wlan0.2 is routed,
    // wlan1.1 is a station, and ../x is no valid name.
    radio_test::prepare(sb, DUAL_BAND_AC,
                        {{"lan_ifname", "br0"},
                         {"wlan0_vifs", "wlan0.1 wlan0.2"},
                         {"wlan0.2_bridged", "0"},
                         {"wlan0.2_ipaddr", "10.7.0.1"},
                         {"wlan0.2_netmask", "255.255.255.0"},
                         {"wlan1_vifs", "wlan1.1 ../x"},
                         {"wlan1.1_mode", "sta"}});
    // The vifs service only sets up interfaces that exist, so the test makes them itself, with
    // veth links in place of wireless ones. Without "exit 1" the loop's status would be that of
    // the last link alone.
    ASSERT_EQ(sb.sh("for i in wlan0.1 wlan0.2 wlan1.1; do ip link add $i type veth || exit 1; done").status, 0);
    service(sb, {"vifs", "start"});
    EXPECT_EQ(master_of(sb, "wlan0.1"), "br0");
    EXPECT_TRUE(radio_test::is_up(sb, "wlan0.1"));
    EXPECT_EQ(radio_test::addresses_of(sb, "wlan0.2"), "10.7.0.1/24");
    EXPECT_EQ(master_of(sb, "wlan1.1"), "");
    EXPECT_FALSE(radio_test::is_up(sb, "wlan1.1")) << "a station is left to its client";
    // The empty prefix takes every iwpriv call. The station gets its call too, although it is
    // neither brought up nor bridged, and ../x gets none.
    EXPECT_EQ(lines_starting(sb, "iwpriv", ""), (Lines{"wlan0.1 maccmd 3", "wlan0.2 maccmd 3", "wlan1.1 maccmd 3"}));
    EXPECT_TRUE(sb.logged("virtual interface ../x is no interface name"));

    service(sb, {"vifs", "stop"});
    // wlan1.1 is left out because it was not up before the stop, so its state would prove nothing.
    for (const char *vif : {"wlan0.1", "wlan0.2"}) EXPECT_FALSE(radio_test::is_up(sb, vif)) << vif;
}

TEST(MeshParams, EveryMeshPointGetsTheParametersInOrder) {
    Sandbox sb;
    // Two mesh points, the radio and wlan0.1, and one access point, which must get no parameters.
    // Each mesh point has one value of its own so that mixed-up settings would show.
    radio_test::prepare(sb, {{"radios", "1"}},
                        {{"wlan0_mode", "mesh"},
                         {"wlan0_vifs", "wlan0.1 wlan0.2"},
                         {"wlan0.1_mode", "mesh"},
                         {"wlan0.2_mode", "ap"},
                         {"wlan0_mesh_ttl", "9"},
                         {"wlan0.1_mesh_power_mode", "deep"}});
    service(sb, {"mesh_params", "main"});
    const Lines all = lines(sb.calls("iw"));
    // 28 parameters for each of the two mesh points make 56 calls. It is an assertion because the
    // indexes below would otherwise read past the end of a shorter list.
    ASSERT_EQ(all.size(), 56u);
    EXPECT_EQ(all.front(), "dev wlan0 set mesh_param mesh_fwding 1");
    EXPECT_EQ(all[6], "dev wlan0 set mesh_param mesh_ttl 9");
    // iw itself spells this parameter "neighor"; a corrected spelling would be unknown to it.
    EXPECT_EQ(all[18], "dev wlan0 set mesh_param mesh_sync_offset_max_neighor 10");
    EXPECT_EQ(all[19], "dev wlan0 set mesh_param mesh_rssi_threshold -80");
    EXPECT_EQ(all[27], "dev wlan0 set mesh_param mesh_connected_to_as 0");
    // The second block starts at index 28, so this is call 34. The virtual interface gets the
    // default 5 and does not inherit the 9 of its radio.
    EXPECT_EQ(all[28 + 6], "dev wlan0.1 set mesh_param mesh_ttl 5");
    EXPECT_EQ(all[28 + 22], "dev wlan0.1 set mesh_param mesh_power_mode deep");
}

TEST(MeshParams, DisabledRadiosAreSkipped) {
    Sandbox sb;
    // The mode alone would make wlan0 a mesh point; the disabled net mode takes precedence, and iw
    // is not called at all.
    radio_test::prepare(sb, {{"radios", "1"}}, {{"wlan0_mode", "mesh"}, {"wlan0_net_mode", "disabled"}});
    service(sb, {"mesh_params", "main"});
    EXPECT_TRUE(sb.calls("iw").empty());
}

TEST(VhtCaps, PrintsTheCapabilitiesOfTheInterfacesSettings) {
    // Each case pairs settings with the flags they should lead to. Short guard interval counts as
    // on when unset, beamforming as off. A width of 160 sets both wide80 and is160, "80+80" sets
    // wide80 and is8080, and 40 sets none of the three.
    const struct {
        Keys settings;
        Lines flags;  // shortgi wide80 is160 is8080 subf mubf, for the test tool
    } cases[] = {
        {{{"wlan0_channelbw", "80"}}, {"1", "1", "0", "0", "0", "0"}},
        {{{"wlan0_channelbw", "160"}, {"wlan0_shortgi", "0"}, {"wlan0_subf", "1"}}, {"0", "1", "1", "0", "1", "0"}},
        {{{"wlan0_channelbw", "80+80"}, {"wlan0_mubf", "1"}}, {"1", "1", "0", "1", "0", "1"}},
        {{{"wlan0_channelbw", "40"}}, {"1", "0", "0", "0", "0", "0"}},
    };
    for (const auto &c : cases) {
        Sandbox sb;
        sb.board(DUAL_BAND_AC);
        sb.seed(c.settings);
        harness::RunResult r = service(sb, {"vhtcaps", "main", "wlan0"});
        // The expected text comes from the test tool, which is given the flags directly, so the
        // test covers how the service turns settings into flags and not the capability text
        // itself.
        std::vector<std::string> argv = {wifi_test::TOOL, "vhtcaps", "wlan0"};
        argv.insert(argv.end(), c.flags.begin(), c.flags.end());
        const std::string caps = sb.run(argv).out;
        const std::string said = radio_test::line(c.flags);
        // Without this guard two empty results would match and the comparison would pass.
        ASSERT_FALSE(caps.empty() || caps == "\n") << said;
        // caps still ends with the tool's newline, so the service's output has to end with one as
        // well.
        EXPECT_EQ(r.out, "vhtcaps: caps = " + caps) << said;
    }
}

TEST(VhtCaps, WithoutAnInterfaceItSaysHowToCallIt) {
    Sandbox sb;
    // The interface argument is missing, so the call must fail with status 1 and print its usage
    // on the error stream.
    harness::RunResult r = sb.run({"service", "vhtcaps", "main"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("usage: vhtcaps INTERFACE"), std::string::npos) << r.err;
}

}  // namespace
