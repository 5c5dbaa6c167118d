// The per-radio mac80211 set-up as configurewifi runs it: the base interface
// by mode, mesh and ad-hoc channels, distance, compression, antennas, the
// virtual interfaces of a station radio, MAC cloning and the drivers' debug
// switches; the HT mode words through the test tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/wireless/hostapd_oracle.h"
#include "tests/wireless/radio_test_support.h"
#include "tests/wireless/wifi_test_support.h"

namespace {

using harness::Sandbox;
using radio_test::configure;
using radio_test::lines_starting;
using wifi_test::access_point;
using wifi_test::DUAL_BAND_AC;
using wifi_test::Keys;
using wifi_test::with;
using Lines = std::vector<std::string>;

// wlan0 of the dual-band board: 5 GHz, 802.11ac, ath10k.
Keys radio0(const Keys &more) { return with(access_point("wlan0", "ac-only", "5180", "20"), more); }

// Runs the service and then filters its iw calls, so the sandbox must be fully prepared before,
// and settings or files the service writes may only be checked after. A second call on the same
// sandbox would run the service again.
Lines configured(const Sandbox &sb, const std::string &prefix) {
    configure(sb);
    return lines_starting(sb, "iw", prefix);
}

struct InterfaceCase {
    const char *name;
    // Laid over radio0, so a case without a channel or width of its own works on 5180 with 20 MHz.
    Keys settings;
    Lines commands;  // iw lines on wlan0 or phy0 that create or join
};

// A wide channel is given by its control frequency and its centre. The 80 MHz block of 5180, 5200,
// 5220 and 5240 has its middle at 5210, so 5180 and 5240 both lead to 5210; the 160 MHz block from
// 5180 to 5320 has it at 5250. For 80+80 a second centre, 5775, follows. Only an open mesh names
// its id here, and a channel that is no number still gets its interface but no join.
const InterfaceCase INTERFACE_CASES[] = {
    {"access_point", {{"wlan0_mode", "ap"}}, {"phy0 interface add wlan0 type managed"}},
    {"client_bridge", {{"wlan0_mode", "wet"}}, {"phy0 interface add wlan0 type managed"}},
    {"wds_station", {{"wlan0_mode", "wdssta"}}, {"phy0 interface add wlan0 type managed 4addr on mtikwds off"}},
    {"wds_station_mtik", {{"wlan0_mode", "wdssta_mtik"}}, {"phy0 interface add wlan0 type managed 4addr on mtikwds on"}},
    {"open_mesh_names_its_id",
     {{"wlan0_mode", "mesh"}, {"wlan0_ssid", "mesh net"}, {"wlan0_akm", "disabled"}},
     {"phy0 interface add wlan0 type mp mesh_id mesh net", "dev wlan0 set freq 5180 HT20"}},
    {"secured_mesh_leaves_its_id_to_the_supplicant",
     {{"wlan0_mode", "mesh"}, {"wlan0_akm", "psk2"}, {"wlan0_channelbw", "80"}},
     {"phy0 interface add wlan0 type mp", "dev wlan0 set freq 5180 80MHz 5210"}},
    {"mesh_below_the_centre",
     {{"wlan0_mode", "mesh"}, {"wlan0_akm", "psk3"}, {"wlan0_channel", "5240"}, {"wlan0_channelbw", "80"}},
     {"phy0 interface add wlan0 type mp", "dev wlan0 set freq 5240 80MHz 5210"}},
    {"mesh_80_80",
     {{"wlan0_mode", "mesh"}, {"wlan0_akm", "psk"}, {"wlan0_channelbw", "80+80"}},
     {"phy0 interface add wlan0 type mp", "dev wlan0 set freq 5180 80+80MHz 5210 5775"}},
    {"ad_hoc_cell",
     {{"wlan0_mode", "adhoc"}, {"wlan0_ssid", "cell"}, {"wlan0_channel", "5200"}, {"wlan0_channelbw", "40"},
      {"wlan0_nctrlsb", "upper"}},
     {"phy0 interface add wlan0 type ibss", "dev wlan0 ibss join cell 5200 HT40+"}},
    {"ad_hoc_cell_160",
     {{"wlan0_mode", "infra"}, {"wlan0_ssid", "cell"}, {"wlan0_channel", "5180"}, {"wlan0_channelbw", "160"}},
     {"phy0 interface add wlan0 type ibss", "dev wlan0 ibss join cell 5180 160MHz 5250"}},
    {"ad_hoc_channel_that_is_no_number_joins_nothing",
     {{"wlan0_mode", "adhoc"}, {"wlan0_ssid", "cell"}, {"wlan0_channel", "5180; reboot"}},
     {"phy0 interface add wlan0 type ibss"}},
};

class BaseInterface : public ::testing::TestWithParam<InterfaceCase> {};

TEST_P(BaseInterface, IsCreatedByItsMode) {
    Sandbox sb;
    radio_test::prepare(sb, DUAL_BAND_AC, radio0(GetParam().settings));
    configure(sb);
    // The calls are gathered by kind, creation first, then frequency, then join, so the list has
    // this order whatever the order of the calls was. The narrow prefixes leave out the distance,
    // power and compression calls that each radio also gets.
    Lines made = lines_starting(sb, "iw", "phy0 interface add wlan0");
    for (const std::string &l : lines_starting(sb, "iw", "dev wlan0 set freq")) made.push_back(l);
    for (const std::string &l : lines_starting(sb, "iw", "dev wlan0 ibss")) made.push_back(l);
    EXPECT_EQ(made, GetParam().commands);
    // Holds for the case with the bad channel too: the interface is there even though it joined no
    // cell.
    EXPECT_TRUE(radio_test::has_link(sb, "wlan0"));
}

INSTANTIATE_TEST_SUITE_P(Modes, BaseInterface, ::testing::ValuesIn(INTERFACE_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// The kernel refuses to join an ad-hoc cell on an interface that is down. The test looks at the
// state once the run is over.
TEST(RadioSetup, AdHocCellIsBroughtUpBeforeItJoins) {
    Sandbox sb;
    radio_test::prepare(sb, DUAL_BAND_AC, radio0({{"wlan0_mode", "adhoc"}, {"wlan0_ssid", "cell"}}));
    configure(sb);
    EXPECT_TRUE(radio_test::is_up(sb, "wlan0"));
}

// Security and net mode come before width: WEP or a mode without 802.11n gives NOHT even at 80 or
// 40 MHz. For 40 MHz "upper" and "ull" put the second channel above (HT40+), while "lower" or no
// setting puts it below. Widths such as 5, 10 or the unknown 33 fall back to HT20.
TEST(RadioSetup, HtModeFollowsWidthNetModeAndSecurity) {
    const struct {
        Keys settings;
        const char *mode;
    } cases[] = {
        {{{"wlan0_net_mode", "ng-only"}, {"wlan0_channelbw", "20"}}, "HT20"},
        {{{"wlan0_channelbw", "20"}}, "HT20"},  // net mode unset: mixed
        {{{"wlan0_net_mode", "ng-only"}, {"wlan0_channelbw", "2040"}}, "HT40-"},
        {{{"wlan0_net_mode", "ng-only"}, {"wlan0_channelbw", "2040"}, {"wlan0_nctrlsb", "ull"}}, "HT40+"},
        {{{"wlan0_net_mode", "ng-only"}, {"wlan0_channelbw", "40"}, {"wlan0_nctrlsb", "lower"}}, "HT40-"},
        {{{"wlan0_net_mode", "ac-only"}, {"wlan0_channelbw", "80"}}, "80MHz"},
        {{{"wlan0_net_mode", "ax-only"}, {"wlan0_channelbw", "160"}}, "160MHz"},
        {{{"wlan0_net_mode", "xacn-mixed"}, {"wlan0_channelbw", "80+80"}}, "80+80MHz"},
        {{{"wlan0_net_mode", "ng-only"}, {"wlan0_channelbw", "5"}}, "HT20"},
        {{{"wlan0_net_mode", "ng-only"}, {"wlan0_channelbw", "10"}}, "HT20"},
        {{{"wlan0_net_mode", "ng-only"}, {"wlan0_channelbw", "33"}}, "HT20"},
        {{{"wlan0_net_mode", "ac-only"}, {"wlan0_channelbw", "80"}, {"wlan0_akm", "wep"}}, "NOHT"},
        {{{"wlan0_net_mode", "bg-mixed"}, {"wlan0_channelbw", "40"}}, "NOHT"},
        {{{"wlan0_net_mode", "a-only"}, {"wlan0_channelbw", "20"}}, "NOHT"},
    };
    // One sandbox serves all cases, since the tool is only asked for a word and no radio is set
    // up.
    Sandbox sb;
    for (const auto &c : cases) {
        // Settings outlive a case here, so the three keys that some cases leave out are removed
        // first; a "wep" from one case would turn the next into NOHT. The width needs no such step
        // because each case sets it.
        sb.run({"nvram", "unset", "wlan0_net_mode"});
        sb.run({"nvram", "unset", "wlan0_nctrlsb"});
        sb.run({"nvram", "unset", "wlan0_akm"});
        sb.seed(c.settings);
        harness::RunResult r = sb.run({wifi_test::TOOL, "htmode", "wlan0"});
        std::string said = r.out;
        // Drops the newline after the word. The check is needed because pop_back on an empty
        // string is undefined.
        if (!said.empty()) said.pop_back();
        std::string settings;
        for (const auto &[k, v] : c.settings) settings += k + "=" + v + " ";
        EXPECT_EQ(said, c.mode) << settings;
    }
}

TEST(RadioSetup, DistanceIsMetresOrAutomatic) {
    // Only a missing setting gives the default of 500; zero and negative numbers mean automatic.
    const struct {
        const char *distance;  // nullptr: unset
        const char *word;
    } cases[] = {{nullptr, "500"}, {"0", "auto"}, {"-3", "auto"}, {"1200", "1200"}};
    for (const auto &c : cases) {
        Sandbox sb;
        Keys s = radio0({});
        if (c.distance) s["wlan0_distance"] = c.distance;
        radio_test::prepare(sb, DUAL_BAND_AC, s);
        EXPECT_EQ(configured(sb, "phy phy0 set distance"), (Lines{std::string("phy phy0 set distance ") + c.word}))
            << (c.distance ? c.distance : "(unset)");
    }
}

TEST(RadioSetup, FrameCompressionByAlgorithmAndThreshold) {
    // The setting is a number for the algorithm: 1 is lzo, 2 lzma, 3 lz4 and 4 zstd. Zero, no
    // setting and unknown numbers such as 7 switch compression off. The threshold is 512 unless
    // one is given.
    const struct {
        Keys settings;
        const char *command;  // nullptr: none
    } cases[] = {
        {{{"wlan0_fc", "2"}}, "dev wlan0 set compr lzma 512"},
        {{{"wlan0_fc", "0"}}, "dev wlan0 set compr off"},
        {{}, "dev wlan0 set compr off"},
        {{{"wlan0_fc", "1"}, {"wlan0_fc_th", "256"}}, "dev wlan0 set compr lzo 256"},
        {{{"wlan0_fc", "3"}}, "dev wlan0 set compr lz4 512"},
        {{{"wlan0_fc", "4"}, {"wlan0_fc_th", "1024"}}, "dev wlan0 set compr zstd 1024"},
        {{{"wlan0_fc", "7"}}, "dev wlan0 set compr off"},
        {{{"wlan0_fc", "4"}, {"wlan0_fc_th", "1024 x"}}, nullptr},
    };
    for (const auto &c : cases) {
        Sandbox sb;
        radio_test::prepare(sb, DUAL_BAND_AC, radio0(c.settings));
        // A case without a command expects an empty list, so a threshold that is no number must
        // lead to no call at all, not even to "off".
        const Lines want = c.command ? Lines{c.command} : Lines{};
        EXPECT_EQ(configured(sb, "dev wlan0 set compr"), want) << (c.command ? c.command : "none");
        if (!c.command) {
            EXPECT_TRUE(sb.logged("wlan0_fc_th is no number"));
        }
    }
}

TEST(RadioSetup, AntennasAreWhatIsAskedButNeverMoreThanTheRadioHas) {
    // The radio offers 3 each way: 7 is cut to 3, while 1 and 2 stay. A cut value is also written
    // back to the settings. If either direction is unset, both use everything, so a lone transmit
    // setting of 1 leads to "3 3" and yet stays stored as 1.
    const struct {
        const char *name;
        Keys settings;
        const char *command;
        const char *stored_tx, *stored_rx;  // afterwards ("" for absent)
    } cases[] = {
        {"more_than_offered_is_stored_back", {{"wlan0_txantenna", "7"}, {"wlan0_rxantenna", "7"}}, "3 3", "3", "3"},
        {"one_too_many", {{"wlan0_txantenna", "1"}, {"wlan0_rxantenna", "7"}}, "1 3", "1", "3"},
        {"within_the_hardware", {{"wlan0_txantenna", "1"}, {"wlan0_rxantenna", "2"}}, "1 2", "1", "2"},
        {"unset_uses_every_antenna", {}, "3 3", "", ""},
        {"one_unset_uses_every_antenna", {{"wlan0_txantenna", "1"}}, "3 3", "1", ""},
    };
    for (const auto &c : cases) {
        Sandbox sb;
        radio_test::prepare(sb, with(DUAL_BAND_AC, {{"radio0_tx_antennas", "3"}, {"radio0_rx_antennas", "3"}}),
                            radio0(c.settings));
        EXPECT_EQ(configured(sb, "phy phy0 set antenna"), (Lines{std::string("phy phy0 set antenna ") + c.command}))
            << c.name;
        // These must follow the check above, because configured() is what runs the service that
        // rewrites the settings.
        EXPECT_EQ(sb.setting("wlan0_txantenna"), c.stored_tx) << c.name;
        EXPECT_EQ(sb.setting("wlan0_rxantenna"), c.stored_rx) << c.name;
    }
}

// A station radio creates only its first virtual interface (the repeater's
// access point); both become BSSes of the radio's hostapd file.
TEST(RadioSetup, StationRadioCreatesItsFirstVirtualAccessPointOnly) {
    Sandbox sb;
    radio_test::prepare(sb, DUAL_BAND_AC,
                        radio0({{"wlan0_mode", "sta"},
                                {"wlan0_vifs", "wlan0.1 wlan0.2"},
                                {"wlan0.1_mode", "ap"},
                                {"wlan0.1_ssid", "guests"},
                                {"wlan0.1_akm", "disabled"},
                                {"wlan0.2_mode", "ap"},
                                {"wlan0.2_ssid", "iot"},
                                {"wlan0.2_akm", "disabled"}}));
    // wlan0.2 has no iw call because hostapd makes the interface of each "bss=" line itself; only
    // the one on the "interface=" line has to exist beforehand.
    EXPECT_EQ(configured(sb, "phy0 interface add"),
              (Lines{"phy0 interface add wlan0 type managed", "phy0 interface add wlan0.1 type managed"}));
    const std::string conf = sb.read("/tmp/wlan0_hostap.conf").value_or("");
    EXPECT_EQ(wifi_test::first_missing(conf, {"interface=wlan0.1", "ssid=guests", "bss=wlan0.2", "ssid=iot"}), "")
        << conf;
    EXPECT_EQ(wifi_test::hostapd_verdict(sb, "/tmp/wlan0_hostap.conf"), "");
    EXPECT_EQ(lines_starting(sb, "iw", "dev wlan0.1 set compr"), (Lines{"dev wlan0.1 set compr off"}));
    // The second access point is not made by iw, but it still gets its own wireless settings.
    EXPECT_EQ(lines_starting(sb, "iwconfig", "wlan0.2 rts"), (Lines{"wlan0.2 rts off"}));
}

TEST(RadioSetup, DisabledVirtualInterfacesAreLeftOut) {
    Sandbox sb;
    // With wlan0.1 disabled, the first usable virtual interface is wlan0.2, so that one is created
    // and heads the hostapd file.
    radio_test::prepare(sb, DUAL_BAND_AC,
                        radio0({{"wlan0_mode", "sta"},
                                {"wlan0_vifs", "wlan0.1 wlan0.2"},
                                {"wlan0.1_mode", "disabled"},
                                {"wlan0.2_mode", "ap"},
                                {"wlan0.2_akm", "disabled"}}));
    EXPECT_EQ(configured(sb, "phy0 interface add"),
              (Lines{"phy0 interface add wlan0 type managed", "phy0 interface add wlan0.2 type managed"}));
    EXPECT_NE(sb.read("/tmp/wlan0_hostap.conf").value_or("").find("interface=wlan0.2\n"), std::string::npos);
}

TEST(RadioSetup, StationPresentsTheClonedAddress) {
    const struct {
        const char *mode, *key;
    } cases[] = {{"sta", "def_hwaddr"}, {"wdssta", "def_whwaddr"}, {"wet", "def_whwaddr"}};
    for (const auto &c : cases) {
        Sandbox sb;
        // Both addresses are set, and they differ, so the result shows which key the mode picked:
        // def_hwaddr for a plain station, def_whwaddr for the WDS station and the client bridge.
        radio_test::prepare(sb, DUAL_BAND_AC,
                            radio0({{"wlan0_mode", c.mode},
                                    {"mac_clone_enable", "1"},
                                    {"def_hwaddr", "02:aa:00:00:00:01"},
                                    {"def_whwaddr", "02:bb:00:00:00:02"}}));
        configure(sb);
        // The key is wrapped in a std::string because == on two char pointers would compare
        // addresses. The newline belongs to the sysfs value.
        const std::string want = std::string(c.key) == "def_hwaddr" ? "02:aa:00:00:00:01\n" : "02:bb:00:00:00:02\n";
        EXPECT_EQ(sb.read("/sys/class/net/wlan0/address"), want) << c.mode;
    }
}

TEST(RadioSetup, StoredRadioAddressIsKept) {
    Sandbox sb;
    radio_test::prepare(sb, DUAL_BAND_AC, radio0({{"wlan0_hwaddr", "02:12:34:56:78:9A"}}));
    configure(sb);
    // An address that is already stored is not replaced by the kernel's, unlike the empty setting
    // that the service fills in; its capital "A" has to survive too.
    EXPECT_EQ(sb.setting("wlan0_hwaddr"), "02:12:34:56:78:9A");
}

TEST(RadioSetup, TurboQamSwitchesOfEveryDriver) {
    // The files of several drivers exist side by side for the one radio, so the switch goes into
    // each file that is there and not only into that of the radio's own driver.
    const std::vector<std::string> files = {"phy0/ath10k/turboqam", "phy0/mt76/turboqam", "phy0/brcmfmac/turboqam",
                                            "phy0/turboqam"};
    for (const char *on : {"1", "0"}) {
        Sandbox sb;
        radio_test::prepare(sb, DUAL_BAND_AC, radio0({{"wlan0_turbo_qam", on}}));
        radio_test::debug_files(sb, files);
        configure(sb);
        // "0" is expected as written text: switching off is a write of its own and not the absence
        // of one.
        for (const std::string &f : files) EXPECT_EQ(radio_test::debug_file(sb, f), on) << f;
    }
}

TEST(RadioSetup, DisabledRadioIsNotCreated) {
    Sandbox sb;
    radio_test::prepare(sb, DUAL_BAND_AC, radio0({{"wlan0_net_mode", "disabled"}}));
    // The prefix has no interface name, so an interface of any name on phy0 would fail the test.
    EXPECT_EQ(configured(sb, "phy0 interface add"), Lines{});
    EXPECT_FALSE(sb.exists("/tmp/wlan0_hostap.conf"));
}

}  // namespace
