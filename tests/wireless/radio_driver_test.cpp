// `service configurewifi start` and `deconfigurewifi`: radios of the board
// description, their interfaces made by the iw double, bridged or addressed
// as the kernel reports, the daemons' starts and the drivers' debug files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/wireless/hostapd_oracle.h"
#include "tests/wireless/radio_test_support.h"
#include "tests/wireless/supplicant_oracle.h"
#include "tests/wireless/wifi_test_support.h"

namespace {

using harness::Sandbox;
using radio_test::addresses_of;
using radio_test::configure;
using radio_test::has_link;
using radio_test::lines;
using radio_test::lines_starting;
using radio_test::master_of;
using wifi_test::access_point;
using wifi_test::DUAL_BAND_AC;
using wifi_test::hostapd_verdict;
using wifi_test::Keys;
using wifi_test::with;
using Lines = std::vector<std::string>;

// wlan0 an 802.11ac access point on 5 GHz, wlan1 an 802.11n one on 2.4 GHz.
Keys dual_band_settings() {
    // The last argument of each access point is its channel width: wlan0 asks for 80 MHz and wlan1
    // for 20 MHz, which the narrow-channel checks below depend on.
    return with(access_point("wlan0", "ac-only", "5180", "80"), access_point("wlan1", "ng-only", "2437", "20"));
}

// One 2.4 GHz 802.11n radio.
const Keys SINGLE_N = {{"radios", "1"}, {"radio0_driver", "ath9k"}, {"radio0_ht_capa", "0x11ee"}};

// The caller's settings come second because the tests rely on them to replace the access point's
// own values: a case that passes wlan0_mode "sta" expects a station and not an access point.
Keys single_radio(const Keys &more) { return with(access_point("wlan0", "ng-only", "2437", "20"), more); }

// Gives the address in the form the service stores it, so that the two can be compared as text.
// Sysfs ends the value with a newline and writes hex digits in lower case, so "02:ab:...\n"
// becomes "02:AB:...". An interface that does not exist gives an empty string.
std::string kernel_mac(const Sandbox &sb, const std::string &ifname) {
    std::string mac = sb.read("/sys/class/net/" + ifname + "/address").value_or("");
    if (!mac.empty() && mac.back() == '\n') mac.pop_back();
    // The lambda takes an unsigned char because toupper is undefined for negative values, which a
    // plain char may hold. Digits and colons pass through unchanged.
    std::transform(mac.begin(), mac.end(), mac.begin(), [](unsigned char c) { return std::toupper(c); });
    return mac;
}

// The order of the logged command starts ("exec: PROGRAM ...") of these programs.
Lines started(const Sandbox &sb, const std::vector<std::string> &programs) {
    Lines out;
    // The log is the outer loop, so starts of different programs come out in the order they
    // happened and not grouped by program. The space after the program name keeps "hostapd" from
    // matching a longer name such as "hostapd_cli", and substr(6) drops the six characters of
    // "exec: ".
    for (const std::string &l : sb.log_lines())
        for (const std::string &p : programs)
            if (l.rfind("exec: " + p + " ", 0) == 0) out.push_back(l.substr(6));
    return out;
}

TEST(ConfigureWifi, DualBandAccessPointsComeUpBridgedWithParsedFiles) {
    Sandbox sb;
    radio_test::prepare(sb, DUAL_BAND_AC, dual_band_settings());
    // Created after the sandbox is prepared and before the service runs. phy0/ath9k/ani is among
    // them on purpose: its empty content at the end shows that the service left an existing file
    // alone.
    radio_test::debug_files(sb, {"phy0/ath9k/chanbw", "phy0/ath9k/ani", "phy1/ath9k/chanbw", "phy1/ath9k/ani",
                                 "phy0/ath11k/ext_rx_stats", "phy2/ath11k/ext_rx_stats"});
    configure(sb);

    // wlan1 first, wlan0 last; the regulatory domain before and after them,
    // then every radio's power once more.
    auto radio = [](const std::string &n) {
        // The seven iw calls of one radio, in order; wlanN sits on phyN. The antenna call precedes
        // the creation of the interface, and the "dev" calls can only follow it. iw takes power in
        // mBm, so 1600 is 16 dBm.
        return Lines{"phy phy" + n + " set antenna 1 1",  "phy" + n + " interface add wlan" + n + " type managed",
                     "phy phy" + n + " set distance 500", "dev wlan" + n + " set power_save off",
                     "dev wlan" + n + " set compr off",   "phy phy" + n + " set txpower fixed 1600",
                     "dev wlan" + n + " set txpower fixed 1600"};
    };
    Lines expected = {"reg set 00", "reg set DE"};
    for (const char *n : {"1", "0"}) {
        const Lines r = radio(n);
        expected.insert(expected.end(), r.begin(), r.end());
    }
    // This closing pass over the power goes upwards from phy0, while the set-up above went
    // downwards from wlan1.
    expected.insert(expected.end(), {"reg set 00", "reg set DE", "phy phy0 set txpower fixed 1600",
                                     "phy phy1 set txpower fixed 1600"});
    // The whole list is compared, 2 + 2 * 7 + 4 = 20 calls, so an extra, missing or reordered call
    // fails as well.
    EXPECT_EQ(lines(sb.calls("iw")), expected);

    // The same order as the radios' set-up, wlan1 before wlan0. Each hostapd goes to the
    // background (-B) with a pid file of its own (-P).
    EXPECT_EQ(started(sb, {"hostapd"}), (Lines{"hostapd -B -P /var/run/wlan1_hostapd.pid /tmp/wlan1_hostap.conf",
                                               "hostapd -B -P /var/run/wlan0_hostapd.pid /tmp/wlan0_hostap.conf"}));
    for (const char *radio : {"wlan0", "wlan1"}) {
        EXPECT_EQ(master_of(sb, radio), "br0") << radio;
        // An empty verdict is the passing one; anything else is printed by the failed comparison.
        EXPECT_EQ(hostapd_verdict(sb, std::string("/tmp/") + radio + "_hostap.conf"), "") << radio;
        EXPECT_TRUE(sb.exists(std::string("/tmp/") + radio + "_configured")) << radio;
        // No address was given for either radio, so the service has to fill the setting from the
        // one the kernel reports.
        EXPECT_EQ(sb.setting(std::string(radio) + "_hwaddr"), kernel_mac(sb, radio)) << radio;
    }
    EXPECT_EQ(sb.setting("wl0_hwaddr"), kernel_mac(sb, "wlan0"));
    // One call for the whole run, not one for each radio, since the complete list of calls is
    // compared.
    EXPECT_EQ(sb.calls("startservice"), (radio_test::Calls{{"resetleds", "-f"}}));

    // Debug files written directly: narrow-channel width (80 MHz and 20 MHz
    // both give 20), interference mitigation on the ath9k radio only, the
    // ath11k statistics switch on the first three PHYs.
    EXPECT_EQ(radio_test::debug_file(sb, "phy0/ath9k/chanbw"), "20");
    EXPECT_EQ(radio_test::debug_file(sb, "phy1/ath9k/chanbw"), "20");
    EXPECT_EQ(radio_test::debug_file(sb, "phy1/ath9k/ani"), "1");
    EXPECT_EQ(radio_test::debug_file(sb, "phy0/ath9k/ani"), "") << "wlan0 is no ath9k radio";
    EXPECT_EQ(radio_test::debug_file(sb, "phy0/ath11k/ext_rx_stats"), "1");
    // phy2 belongs to neither of the two radios set up above, so this switch does not depend on a
    // configured radio.
    EXPECT_EQ(radio_test::debug_file(sb, "phy2/ath11k/ext_rx_stats"), "1");
}

// A setting written into a debug file stays one value: no shell reads it.
TEST(ConfigureWifi, DebugFileValuesComeFromSettingsWithoutAShell) {
    // Each case lays its settings over one 20 MHz radio and looks at a single file. Widths above
    // 20 end as 20, as "80+80" does, and an empty width gives "2", not an empty file. Airtime
    // fairness counts as on when wlan0_atf is not set, giving "3".
    const struct {
        const char *name;
        Keys settings;
        const char *file, *content;
    } cases[] = {
        {"channel_width_5", {{"wlan0_channelbw", "5"}}, "phy0/ath9k/chanbw", "5"},
        {"channel_width_unset", {{"wlan0_channelbw", ""}}, "phy0/ath9k/chanbw", "2"},
        {"channel_width_80_80", {{"wlan0_channelbw", "80+80"}}, "phy0/ath9k/chanbw", "20"},
        {"interference_setting", {{"wlan0_intmit", "0; touch /tmp/owned"}}, "phy0/ath9k/ani", "0; touch /tmp/owned"},
        {"airtime_fairness_on", {}, "phy0/airtime_flags", "3"},
        {"airtime_fairness_off", {{"wlan0_atf", "0"}}, "phy0/airtime_flags", "0"},
    };
    for (const auto &c : cases) {
        Sandbox sb;
        // The board has to offer airtime fairness for the two airtime cases. The other cases get
        // the key too, but look at other files.
        radio_test::prepare(sb, with(SINGLE_N, {{"radio0_airtime_fairness", "1"}}), single_radio(c.settings));
        radio_test::debug_files(sb, {c.file});
        configure(sb);
        // The text has to arrive whole: for interference_setting the semicolon and everything
        // after it are part of the expected content.
        EXPECT_EQ(radio_test::debug_file(sb, c.file), c.content) << c.name;
        EXPECT_FALSE(sb.exists("/tmp/owned")) << c.name;
    }
}

// Checks the name-to-code lookup with its two fallbacks: no country at all gives US, while a name
// that is not known, such as ATLANTIS, gives DE.
TEST(ConfigureWifi, RegulatoryCodeComesFromTheCountryName) {
    const struct {
        const char *country;  // nullptr: unset
        const char *code;
    } cases[] = {{"GERMANY", "DE"}, {"JAPAN", "JP"}, {nullptr, "US"}, {"ATLANTIS", "DE"}};
    for (const auto &c : cases) {
        Sandbox sb;
        Keys settings = single_radio({});
        // The base settings already carry a country, since the dual-band test gets DE from them
        // while an unset one gives US. The unset case therefore has to erase the key; leaving it
        // alone would test the default country of access_point.
        if (c.country) settings["wlan0_regdomain"] = c.country;
        else settings.erase("wlan0_regdomain");
        radio_test::prepare(sb, SINGLE_N, settings);
        configure(sb);
        const std::string code = std::string("reg set ") + c.code;
        // The pair appears twice because the domain is set before and after the radios' set-up,
        // and 00, the world domain, comes ahead of the country's code both times.
        EXPECT_EQ(lines_starting(sb, "iw", "reg "), (Lines{"reg set 00", code, "reg set 00", code}))
            << (c.country ? c.country : "(unset)");
    }
}

TEST(ConfigureWifi, DisabledRadioGetsItsMarkerAndPowerButNoInterface) {
    Sandbox sb;
    radio_test::prepare(sb, DUAL_BAND_AC, with(dual_band_settings(), {{"wlan1_net_mode", "disabled"}}));
    // A marker that already exists when the service starts must still be there when it is done.
    sb.write("/tmp/wlan1_configured", "");
    configure(sb);
    EXPECT_FALSE(has_link(sb, "wlan1"));
    EXPECT_TRUE(sb.exists("/tmp/wlan1_configured"));
    // An enabled radio has four calls with this prefix: antennas, distance, its power and the
    // closing power. For the disabled one only the closing pass over the radios remains.
    EXPECT_EQ(lines_starting(sb, "iw", "phy phy1"), (Lines{"phy phy1 set txpower fixed 1600"}));
    EXPECT_EQ(started(sb, {"hostapd"}), (Lines{"hostapd -B -P /var/run/wlan0_hostapd.pid /tmp/wlan0_hostap.conf"}));
    EXPECT_EQ(master_of(sb, "wlan0"), "br0");
}

// The daemons by the radio's mode: hostapd for access points, wpa_supplicant
// for stations, both for repeaters.
struct DaemonCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as googletest requires.
    const char *name;
    // Laid over the 2.4 GHz access point of single_radio, so a case names only what differs from
    // it.
    Keys settings;
    Lines starts;  // hostapd and wpa_supplicant, in order
};

const char *const HOSTAPD0 = "hostapd -B -P /var/run/wlan0_hostapd.pid /tmp/wlan0_hostap.conf";
// The supplicant's command is kept in two halves because the bridge option and the -B or -Bdds
// flags go between them. Both strings must stand above DAEMON_CASES: objects of one source file
// are initialized in the order of their definition, and the table is built from them.
const std::string SUPPLICANT0 = "wpa_supplicant -P /var/run/wlan0_wpa_supplicant.pid";
// Usable only for a start without -H. The repeater cases write out the rest of the command because
// -H falls between the interface and the file.
const std::string SUPPLICANT0_END = "-Dnl80211 -iwlan0 -c /tmp/wlan0_wpa_supplicant.conf";

// A repeater starts hostapd first, and its supplicant then gets -H with the control socket of one
// virtual interface: the enabled access point (wlan0.2 where wlan0.1 is disabled) or, if there is
// none, the last in the list. A mesh radio goes the other way round, and an ad-hoc one starts
// hostapd on both sides of the supplicant. The option -b br0 appears for the WDS station, the mesh
// and the ad-hoc cell, but not for a plain station or an unbridged client bridge.
const DaemonCase DAEMON_CASES[] = {
    {"access_point", {{"wlan0_mode", "ap"}}, {HOSTAPD0}},
    {"station_alone", {{"wlan0_mode", "sta"}}, {SUPPLICANT0 + " -B " + SUPPLICANT0_END}},
    {"station_debug_level_2", {{"wlan0_mode", "sta"}, {"wlan0_wpa_debug", "2"}},
     {SUPPLICANT0 + " -Bdds " + SUPPLICANT0_END}},
    {"tdma_alone_starts_nothing", {{"wlan0_mode", "tdma"}}, {}},
    {"wds_station_bridges_itself", {{"wlan0_mode", "wdssta"}}, {SUPPLICANT0 + " -b br0 -B " + SUPPLICANT0_END}},
    {"unbridged_client_bridge", {{"wlan0_mode", "wet"}, {"wlan0_bridged", "0"}},
     {SUPPLICANT0 + " -B " + SUPPLICANT0_END}},
    {"repeater_access_point_second",
     {{"wlan0_mode", "sta"}, {"wlan0_vifs", "wlan0.1 wlan0.2"}, {"wlan0.1_net_mode", "disabled"},
      {"wlan0.2_mode", "ap"}},
     {HOSTAPD0, SUPPLICANT0 + " -B -Dnl80211 -iwlan0 -H /var/run/hostapd/wlan0.2 -c /tmp/wlan0_wpa_supplicant.conf"}},
    {"repeater_without_access_point_takes_the_last",
     {{"wlan0_mode", "sta"}, {"wlan0_vifs", "wlan0.1 wlan0.2"}, {"wlan0.1_mode", "wdssta"}, {"wlan0.2_mode", "sta"}},
     {HOSTAPD0, SUPPLICANT0 + " -B -Dnl80211 -iwlan0 -H /var/run/hostapd/wlan0.2 -c /tmp/wlan0_wpa_supplicant.conf"}},
    {"mesh_with_access_point", {{"wlan0_mode", "mesh"}, {"wlan0_vifs", "wlan0.1"}, {"wlan0.1_mode", "ap"}},
     {SUPPLICANT0 + " -b br0 -B " + SUPPLICANT0_END, HOSTAPD0}},
    {"ad_hoc_cell_with_access_point", {{"wlan0_mode", "infra"}, {"wlan0_vifs", "wlan0.1"}, {"wlan0.1_mode", "ap"}},
     {HOSTAPD0, SUPPLICANT0 + " -b br0 -B " + SUPPLICANT0_END, HOSTAPD0}},
};

// Holds no state; it only ties the parameter type to the test. Each case builds its own sandbox,
// so the cases can run in any order.
class RadioDaemons : public ::testing::TestWithParam<DaemonCase> {};

TEST_P(RadioDaemons, StartInTheirOrder) {
    Sandbox sb;
    radio_test::prepare(sb, SINGLE_N, single_radio(GetParam().settings));
    configure(sb);
    // Both programs are asked for in one call so that their order relative to each other is
    // checked. For the tdma case the expected list is empty, and a start of either daemon would
    // fail it.
    EXPECT_EQ(started(sb, {"hostapd", "wpa_supplicant"}), GetParam().starts);
}

INSTANTIATE_TEST_SUITE_P(Modes, RadioDaemons, ::testing::ValuesIn(DAEMON_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// The station writer's files for a client radio and a mesh point, as the
// supplicants are started on them; Debian's wpa_supplicant reads each.
TEST(ConfigureWifi, StationAndMeshPointGetSupplicantFilesThatParse) {
    Sandbox sb;
    // wlan1 stays an access point and carries the mesh point wlan1.1, while wlan0 turns into a
    // station. One run thus writes two supplicant files of different kinds, each with its own
    // passphrase.
    radio_test::prepare(sb, DUAL_BAND_AC,
                        with(dual_band_settings(), {{"wlan0_mode", "sta"},
                                                    {"wlan0_ssid", "upstream"},
                                                    {"wlan0_akm", "psk2"},
                                                    {"wlan0_wpa_psk", "upstream passphrase"},
                                                    {"wlan1_vifs", "wlan1.1"},
                                                    {"wlan1.1_mode", "mesh"},
                                                    {"wlan1.1_ssid", "backhaul"},
                                                    {"wlan1.1_channel", "2437"},
                                                    {"wlan1.1_akm", "psk2"},
                                                    {"wlan1.1_wpa_psk", "mesh passphrase"}}));
    configure(sb);
    // wlan1.1 comes first because radio 1 is set up before radio 0. The mesh point is bridged and
    // gets -b br0; the plain station does not.
    EXPECT_EQ(started(sb, {"wpa_supplicant"}),
              (Lines{"wpa_supplicant -b br0 -B -Dnl80211 -iwlan1.1 -c /tmp/wlan1.1_wpa_supplicant.conf",
                     SUPPLICANT0 + " -B " + SUPPLICANT0_END}));
    for (const char *file : {"/tmp/wlan0_wpa_supplicant.conf", "/tmp/wlan1.1_wpa_supplicant.conf"})
        EXPECT_EQ(wifi_test::supplicant_verdict(sb, file), "") << file;
    EXPECT_EQ(master_of(sb, "wlan1.1"), "br0");
}

// Two runs: a station with no address of its own gets neither bridge nor address, though its
// interface exists. With wlan0_bridged "0" and an address it is set up like any routed interface.
TEST(ConfigureWifi, StationIsLeftToItsClientUnlessItHasItsOwnAddress) {
    {
        // The inner block ends this sandbox before the second one is made, so the two runs share
        // nothing.
        Sandbox sb;
        radio_test::prepare(sb, SINGLE_N, single_radio({{"wlan0_mode", "sta"}}));
        configure(sb);
        EXPECT_TRUE(has_link(sb, "wlan0"));
        EXPECT_EQ(master_of(sb, "wlan0"), "");
        EXPECT_EQ(addresses_of(sb, "wlan0"), "");
    }
    Sandbox sb;
    radio_test::prepare(sb, SINGLE_N,
                        single_radio({{"wlan0_mode", "sta"}, {"wlan0_bridged", "0"}, {"wlan0_ipaddr", "10.1.2.3"},
                                      {"wlan0_netmask", "255.255.255.0"}, {"wlan0_mtu", "1400"}}));
    configure(sb);
    EXPECT_EQ(master_of(sb, "wlan0"), "");
    EXPECT_EQ(addresses_of(sb, "wlan0"), "10.1.2.3/24");
    EXPECT_EQ(sb.read("/sys/class/net/wlan0/mtu"), "1400\n");
}

TEST(ConfigureWifi, UnbridgedAccessPointGetsItsOwnAddressAndBadOnesNone) {
    Sandbox sb;
    radio_test::prepare(sb, DUAL_BAND_AC,
                        with(dual_band_settings(), {{"wlan0_bridged", "0"},
                                                    {"wlan0_ipaddr", "172.16.5.1"},
                                                    {"wlan0_netmask", "255.255.255.128"},
                                                    {"wlan1_bridged", "0"},
                                                    {"wlan1_ipaddr", "172.16.6.1 netmask 255.0.0.0"},
                                                    {"wlan1_netmask", "255.255.255.0"}}));
    configure(sb);
    EXPECT_EQ(master_of(sb, "wlan0"), "");
    EXPECT_EQ(addresses_of(sb, "wlan0"), "172.16.5.1/25");
    EXPECT_EQ(addresses_of(sb, "wlan1"), "");
    EXPECT_TRUE(sb.logged("wlan1 has no valid address and netmask"));
}

// A mesh point among the virtual interfaces of an access point: created by
// iw, its supplicant started, and bridged.
TEST(ConfigureWifi, MeshVirtualInterfaceIsCreatedSupplicatedAndBridged) {
    Sandbox sb;
    // The key management is "disabled", an open mesh, so the mesh id goes into iw's own command. A
    // supplicant is started for it all the same.
    radio_test::prepare(sb, SINGLE_N,
                        single_radio({{"wlan0_vifs", "wlan0.1"}, {"wlan0.1_mode", "mesh"}, {"wlan0.1_ssid", "backhaul"},
                                      {"wlan0.1_akm", "disabled"}}));
    configure(sb);
    EXPECT_EQ(lines_starting(sb, "iw", "phy0 interface add wlan0.1"),
              (Lines{"phy0 interface add wlan0.1 type mp mesh_id backhaul"}));
    EXPECT_EQ(started(sb, {"wpa_supplicant"}),
              (Lines{"wpa_supplicant -b br0 -B -Dnl80211 -iwlan0.1 -c /tmp/wlan0.1_wpa_supplicant.conf"}));
    EXPECT_EQ(master_of(sb, "wlan0.1"), "br0");
    EXPECT_EQ(master_of(sb, "wlan0"), "br0");
}

TEST(ConfigureWifi, WdsPeersAreInterfacesBridgedOrRouted) {
    Sandbox sb;
    // Four links, one of each kind: enable "3" joins the LAN bridge, "1" gives the link its own
    // address, the third has a name that is no interface name and the fourth an address that is no
    // MAC.
    radio_test::prepare(sb, SINGLE_N,
                        single_radio({{"wlan0_wds1_if", "wlan0.wds1"},
                                      {"wlan0_wds1_enable", "3"},
                                      {"wlan0_wds1_hwaddr", "02:00:00:00:00:01"},
                                      {"wlan0_wds2_if", "wlan0.wds2"},
                                      {"wlan0_wds2_enable", "1"},
                                      {"wlan0_wds2_hwaddr", "02:00:00:00:00:02"},
                                      {"wlan0_wds2_ipaddr", "10.9.0.1"},
                                      {"wlan0_wds2_netmask", "255.255.255.252"},
                                      {"wlan0_wds3_if", "wds3;reboot"},
                                      {"wlan0_wds3_enable", "3"},
                                      {"wlan0_wds3_hwaddr", "02:00:00:00:00:03"},
                                      {"wlan0_wds4_if", "wlan0.wds4"},
                                      {"wlan0_wds4_enable", "3"},
                                      {"wlan0_wds4_hwaddr", "not-a-mac"}}));
    configure(sb);
    // The prefix would also catch wlan0.wds4, so two lines prove that the link with the bad MAC
    // address was not created. The third link's name starts differently; its refusal is checked
    // through the log.
    EXPECT_EQ(lines_starting(sb, "iw", "phy0 interface add wlan0.wds"),
              (Lines{"phy0 interface add wlan0.wds1 type wds", "phy0 interface add wlan0.wds2 type wds"}));
    EXPECT_EQ(lines_starting(sb, "iw", "dev wlan0.wds"),
              (Lines{"dev wlan0.wds1 set peer 02:00:00:00:00:01", "dev wlan0.wds2 set peer 02:00:00:00:00:02"}));
    EXPECT_EQ(master_of(sb, "wlan0.wds1"), "br0");
    EXPECT_EQ(master_of(sb, "wlan0.wds2"), "");
    EXPECT_EQ(addresses_of(sb, "wlan0.wds2"), "10.9.0.1/30");
    EXPECT_TRUE(sb.sh("ip -o -4 addr show dev wlan0.wds2").out.find("brd 10.9.0.3") != std::string::npos);
    EXPECT_TRUE(sb.logged("WDS link wds3;reboot is no interface name"));
    EXPECT_TRUE(sb.logged("wlan0_wds4_hwaddr is no MAC address"));
    // Links 5 to 10 were not set at all; the service stores "0" for them, so later readers find a
    // value.
    for (int k = 5; k <= 10; ++k) EXPECT_EQ(sb.setting("wlan0_wds" + std::to_string(k) + "_enable"), "0") << k;
}

// The value of the enable key picks the bridge: "2" puts the link into br1, where "3" in the test
// above put it into br0.
TEST(ConfigureWifi, SecondBridgeTakesItsAddressAndItsWdsLinks) {
    Sandbox sb;
    radio_test::prepare(sb, DUAL_BAND_AC,
                        with(dual_band_settings(), {{"wlan0_br1_enable", "1"},
                                                    {"wlan0_br1_ipaddr", "192.168.2.1"},
                                                    {"wlan0_br1_netmask", "255.255.255.0"},
                                                    {"wlan0_wds1_if", "wlan0.wds1"},
                                                    {"wlan0_wds1_enable", "2"},
                                                    {"wlan0_wds1_hwaddr", "02:00:00:00:00:01"}}));
    configure(sb);
    EXPECT_EQ(addresses_of(sb, "br1"), "192.168.2.1/24");
    EXPECT_EQ(master_of(sb, "wlan0.wds1"), "br1");
    // wlan1 was given no second bridge, so its three keys are expected to be filled with defaults,
    // switched off and without an address.
    EXPECT_EQ(sb.setting("wlan1_br1_enable"), "0");
    EXPECT_EQ(sb.setting("wlan1_br1_ipaddr"), "0.0.0.0");
    EXPECT_EQ(sb.setting("wlan1_br1_netmask"), "255.255.255.0");
}

TEST(ConfigureWifi, VirtualInterfaceNamesThatAreNoInterfaceNamesAreLeftOut) {
    Sandbox sb;
    // The bad name is given mesh mode because a mesh point gets a supplicant file named after it.
    // Under /tmp that path, /tmp/../../etc/x_wpa_supplicant.conf, would resolve to
    // /etc/x_wpa_supplicant.conf, the file looked for at the end.
    radio_test::prepare(sb, SINGLE_N,
                        single_radio({{"wlan0_mode", "sta"},
                                      {"wlan0_vifs", "../../etc/x wlan0.1"},
                                      {"../../etc/x_mode", "mesh"},
                                      {"wlan0.1_mode", "ap"}}));
    configure(sb);
    EXPECT_TRUE(sb.logged("virtual interface ../../etc/x is no interface name"));
    // The valid name after the bad one is still handled, so one bad entry does not end the walk
    // through the list.
    EXPECT_EQ(lines_starting(sb, "iw", "phy0 interface add"),
              (Lines{"phy0 interface add wlan0 type managed", "phy0 interface add wlan0.1 type managed"}));
    EXPECT_FALSE(sb.exists("/etc/x_wpa_supplicant.conf"));
}

TEST(DeconfigureWifi, StopsTheDaemonsAndRemovesEveryRadioInterface) {
    Sandbox sb;
    radio_test::prepare(sb, DUAL_BAND_AC,
                        with(dual_band_settings(), {{"wlan0_vifs", "wlan0.1"}, {"wlan0.1_mode", "mesh"}}));
    configure(sb);
    // An assertion, since the checks for removed interfaces would hold without any work if the
    // interface had not been created.
    ASSERT_TRUE(has_link(sb, "wlan0.1"));
    // Processes under the daemons' names, started only now so that they are running when the
    // service is stopped.
    const pid_t hostapd = sb.fake_daemon("hostapd"), supplicant = sb.fake_daemon("wpa_supplicant");
    // Two files in the same directory with opposite fates: this one has to go, while the pid file
    // of another program has to stay.
    sb.write("/var/run/ath_state", "x");
    sb.write("/var/run/other.pid", "1");

    radio_test::service(sb, {"deconfigurewifi", "start"});
    for (const char *gone : {"wlan0", "wlan0.1", "wlan1"}) EXPECT_FALSE(has_link(sb, gone)) << gone;
    for (const char *file : {"/tmp/wlan0_hostap.conf", "/tmp/wlan1_hostap.conf", "/tmp/wlan0_configured",
                             "/tmp/wlan1_configured", "/var/run/ath_state"})
        EXPECT_FALSE(sb.exists(file)) << file;
    EXPECT_TRUE(sb.exists("/var/run/other.pid"));
    EXPECT_FALSE(sb.alive(hostapd));
    EXPECT_FALSE(sb.alive(supplicant));
    // Exactly one signal: the daemon ends on SIGTERM, and no second or harder signal follows.
    EXPECT_EQ(sb.signals("hostapd"), (std::vector<int>{SIGTERM}));

    // And the radios come back the same way.
    configure(sb);
    // Being in the bridge again shows that the removal left nothing behind that keeps the same
    // settings from working a second time.
    for (const char *radio : {"wlan0", "wlan0.1", "wlan1"}) EXPECT_EQ(master_of(sb, radio), "br0") << radio;
}

}  // namespace
