// Radios of the legacy driver: interfaces made with wlanconfig, parameters
// through iwpriv and iwconfig, addressing and security, WDS peers, and their
// removal. wlanconfig only records here; where a test reads kernel state it
// makes the interfaces itself, as the driver would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/wireless/radio_test_support.h"
#include "tests/wireless/wifi_test_support.h"

namespace {

using harness::Sandbox;
using radio_test::configure;
using radio_test::lines;
using radio_test::lines_starting;
using radio_test::master_of;
using wifi_test::first_missing;
using wifi_test::Keys;
using wifi_test::with;
using Lines = std::vector<std::string>;

// Checks how radios of the legacy driver are set up and taken down, by the commands recorded for
// each tool and by the state of real links. A test prepares a sandbox from this board and the
// settings of legacy_ap, runs configure or the deconfigurewifi service, and then compares. Call
// lists compared with EXPECT_EQ must match completely; those that go through recorded and
// first_missing need only contain the given lines in order. Tests of bridges, addresses or up
// state call make_interfaces after prepare and before the service runs, so that there are links to
// act on.
const Keys LEGACY_BOARD = {{"radios", "1"}, {"radio0_driver", "legacy"}, {"radio0_bands", "2g 5g"}};

// An open access point bridged to br0, with the test's own keys on top: a wlan0_mode of "sta" in
// more replaces the "ap" given here, and an empty more leaves the plain access point.
Keys legacy_ap(const Keys &more) {
    return with({{"wlan0_mode", "ap"}, {"wlan0_net_mode", "mixed"}, {"wlan0_ssid", "velmar-legacy"},
                 {"wlan0_akm", "disabled"}, {"lan_ifname", "br0"}},
                more);
}

// Ends each entry with a newline, so the text has the same shape as a file read back and
// first_missing can compare whole lines. An empty list gives empty text.
std::string joined(const Lines &l) {
    std::string text;
    for (const std::string &s : l) text += s + "\n";
    return text;
}

// The recorded lines of tool, as one text for first_missing.
std::string recorded(const Sandbox &sb, const char *tool) { return joined(lines(sb.calls(tool))); }

// Returns void because gtest's ASSERT macros need that. A failed ASSERT leaves this helper only;
// the calling test is marked as failed but goes on.
void make_interfaces(const Sandbox &sb, const std::vector<std::string> &names) {
    // veth stands in for the driver's interface type: it needs no hardware, yet can be brought up,
    // bridged and given addresses.
    for (const std::string &n : names) ASSERT_EQ(sb.run({"ip", "link", "add", n, "type", "veth"}).status, 0) << n;
}

TEST(LegacyRadio, AccessPointWithAVirtualOneGetsItsParametersInOrder) {
    Sandbox sb;
    // wlan0.1 sets only what differs for a guest network, while channel, rates and power are given
    // for wlan0, so the lists below show which of them reach the virtual interface too.
    radio_test::prepare(sb, LEGACY_BOARD,
                        legacy_ap({{"wlan0_vifs", "wlan0.1"},
                                   {"wlan0.1_mode", "ap"},
                                   {"wlan0.1_ssid", "guests"},
                                   {"wlan0.1_closed", "1"},
                                   {"wlan0.1_ap_isolate", "1"},
                                   {"wlan0_chanshift", "-10"},
                                   {"wlan0_minrate", "27"},
                                   {"wlan0_maxrate", "54"},
                                   {"wlan0_channel", "2437"},
                                   {"wlan0_txpwrdbm", "19"}}));
    configure(sb);
    // Compared in full, so an additional create or a swapped order fails. The radio's own
    // interface comes first when it is an access point.
    EXPECT_EQ(lines(sb.calls("wlanconfig")), (Lines{"wlan0 create wlandev wifi0 wlanmode ap",
                                                    "wlan0.1 create wlandev wifi0 wlanmode ap"}));
    const std::string iwpriv = recorded(sb, "iwpriv");
    // Some values change on the way: a wlan0_chanshift of -10 becomes channelshift 2, that is 5
    // MHz steps with the sign turned, and ap_isolate 1 becomes ap_bridge 0, its opposite. The
    // order also matters: the mode block is done for wlan0.1 before wlan0, the later maxassoc and
    // channelshift for wlan0 first.
    EXPECT_EQ(first_missing(iwpriv, {"wlan0.1 xr 0", "wlan0.1 mode 0", "wlan0.1 ff 0", "wlan0 xr 0", "wlan0 mode 0",
                                     "wlan0 ff 0", "wlan0 bintval 100", "wlan0 dtim_period 2", "wlan0 wmm 0",
                                     "wlan0 doth 0", "wlan0 setscanlist -ALL", "wlan0 setscanlist +ALL",
                                     "wlan0 protmode 0", "wlan0 maxassoc 256", "wlan0 channelshift 2",
                                     "wlan0.1 maxassoc 256", "wlan0.1 channelshift 2", "wlan0.1 bgscan 0",
                                     "wlan0.1 hide_ssid 1", "wlan0.1 ap_bridge 0", "wlan0.1 addmtikie 1",
                                     "wlan0.1 wdssep 0", "wlan0 addmtikie 1", "wlan0 shpreamble 1",
                                     "wlan0 maxrate 54", "wlan0 maccmd 3", "wlan0.1 maccmd 3", "wlan0 inact_tick 15",
                                     "wlan0 inact 300", "wlan0.1 inact_tick 15", "wlan0.1 inact 300"}),
              "")
        << iwpriv;
    // Searches the whole text, so a minrate call for either interface would fail.
    EXPECT_EQ(iwpriv.find("minrate"), std::string::npos) << "27 Mbit/s cannot start a 20 MHz channel";
    // The refused rate is also written back as 0, not merely left out of the calls.
    EXPECT_EQ(sb.setting("wlan0_minrate"), "0");
    // A full list again: wlan0.1 gets its frequency and name before wlan0 does, and wlan0 takes
    // its frequency only after the transmit power.
    EXPECT_EQ(lines(sb.calls("iwconfig")),
              (Lines{"wlan0 rts off", "wlan0.1 rts off", "wlan0.1 freq 2437M", "wlan0.1 essid -- guests",
                     "wlan0 essid -- velmar-legacy", "wlan0 txpower 19dBm", "wlan0 freq 2437M", "wlan0 key off",
                     "wlan0.1 key off"}));
    // iw takes hundredths of a dBm, so 19 dBm becomes 1900. The empty prefix selects all recorded
    // iw calls, which makes this the only one allowed.
    EXPECT_EQ(lines_starting(sb, "iw", ""), (Lines{"phy phy0 set txpower fixed 1900"}))
        << "no regulatory commands without a mac80211 radio";
}

// nosbeacon depends on company as well as mode: a station alone goes without it, but beside an
// access point it gets the word and is made after that access point.
TEST(LegacyRadio, InterfacesAreMadeByTheirModes) {
    const struct {
        const char *name;
        Keys settings;
        // All wlanconfig calls in order. The settings' words are mapped to the driver's: infra and
        // mesh become adhoc, wet becomes sta, wdsap becomes ap.
        Lines made;
    } cases[] = {
        {"station_alone", {{"wlan0_mode", "sta"}}, {"wlan0 create wlandev wifi0 wlanmode sta"}},
        {"station_beside_an_access_point",
         {{"wlan0_mode", "sta"}, {"wlan0_vifs", "wlan0.1"}, {"wlan0.1_mode", "ap"}},
         {"wlan0.1 create wlandev wifi0 wlanmode ap", "wlan0 create wlandev wifi0 wlanmode sta nosbeacon"}},
        {"ad_hoc_cell", {{"wlan0_mode", "infra"}}, {"wlan0 create wlandev wifi0 wlanmode adhoc nosbeacon"}},
        {"virtual_interfaces_by_their_modes",
         {{"wlan0_vifs", "wlan0.1 wlan0.2 wlan0.3"}, {"wlan0.1_mode", "wet"}, {"wlan0.2_mode", "wdsap"},
          {"wlan0.3_mode", "mesh"}},
         {"wlan0 create wlandev wifi0 wlanmode ap", "wlan0.1 create wlandev wifi0 wlanmode sta nosbeacon",
          "wlan0.2 create wlandev wifi0 wlanmode ap", "wlan0.3 create wlandev wifi0 wlanmode adhoc nosbeacon"}},
    };
    for (const auto &c : cases) {
        // A new sandbox for each row keeps the recorded calls of one row out of the next one's
        // list.
        Sandbox sb;
        radio_test::prepare(sb, LEGACY_BOARD, legacy_ap(c.settings));
        configure(sb);
        EXPECT_EQ(lines(sb.calls("wlanconfig")), c.made) << c.name;
    }
}

TEST(LegacyRadio, AdHocCellTakesItsCellAndRestartsItsInterface) {
    Sandbox sb;
    radio_test::prepare(sb, LEGACY_BOARD, legacy_ap({{"wlan0_mode", "infra"}, {"wlan0_cellid", "02:00:00:00:00:0a"}}));
    // Needed before configure, because the checks at the end read the link's real state and its
    // bridge.
    make_interfaces(sb, {"wlan0"});
    configure(sb);
    // The name is expected twice, the second time followed by channel 0, as the cell's interface
    // is set up again after its first start.
    EXPECT_EQ(first_missing(recorded(sb, "iwconfig"), {"wlan0 ap 02:00:00:00:00:0a", "wlan0 essid -- velmar-legacy",
                                                       "wlan0 essid -- velmar-legacy", "wlan0 channel 0"}),
              "");
    // After that restart the interface must be up again and still a member of the bridge that
    // lan_ifname names.
    EXPECT_TRUE(radio_test::is_up(sb, "wlan0"));
    EXPECT_EQ(master_of(sb, "wlan0"), "br0");
}

TEST(LegacyRadio, WdsModesSeparateTheirStationsUnlessBonded) {
    Sandbox sb;
    // Three interfaces in the same mode, of which only wlan0.2 is listed in bondings; so the
    // wdssep 0 expected for it, against 1 for the other two, comes from the bond.
    radio_test::prepare(sb, LEGACY_BOARD,
                        legacy_ap({{"wlan0_mode", "wdsap"},
                                   {"wlan0_vifs", "wlan0.1 wlan0.2"},
                                   {"wlan0.1_mode", "wdsap"},
                                   {"wlan0.2_mode", "wdsap"},
                                   {"bondings", "bond0>wlan0.2"}}));
    configure(sb);
    EXPECT_EQ(first_missing(recorded(sb, "iwpriv"), {"wlan0 wds 1", "wlan0 wdssep 1", "wlan0.1 wds 1",
                                                     "wlan0.1 wdssep 1", "wlan0.2 wds 1", "wlan0.2 wdssep 0"}),
              "")
        << recorded(sb, "iwpriv");
}

TEST(LegacyRadio, NetModeWidthRatesScanListFilterAndRts) {
    // Later calls refine earlier ones. A g-only radio gets mode 3 and, being 40 MHz wide, then
    // mode 6; a-only goes from 1 to 5. Extended range is first cleared and set to 1 only after the
    // mode. The filter sends maccmd 3, then 2 for deny, then the addresses. A minrate of 27 is
    // kept here with xr on, though the first test saw it reset without.
    const struct {
        const char *name;
        Keys settings;
        // Calls in between are skipped over, so a row states what has to come and in what order,
        // not the full list.
        Lines iwpriv;  // in this order among the calls
        // Left empty where the setting shows in iwpriv alone; the comparison then asks for
        // nothing.
        Lines iwconfig;
    } cases[] = {
        {"g_only_wide", {{"wlan0_net_mode", "g-only"}, {"wlan0_channelbw", "40"}},
         {"wlan0 xr 0", "wlan0 mode 3", "wlan0 pureg 1", "wlan0 mode 6", "wlan0 ff 0"}, {}},
        {"a_only_wide", {{"wlan0_net_mode", "a-only"}, {"wlan0_channelbw", "40"}},
         {"wlan0 xr 0", "wlan0 mode 1", "wlan0 mode 5", "wlan0 ff 0"}, {}},
        {"extended_range_and_fast_frames", {{"wlan0_xr", "1"}, {"wlan0_ff", "1"}},
         {"wlan0 xr 0", "wlan0 mode 0", "wlan0 xr 1", "wlan0 ff 1"}, {}},
        {"b_only_rates", {{"wlan0_net_mode", "b-only"}}, {"wlan0 mode 2"}, {"wlan0 rate 11M auto"}},
        {"minimum_rate_with_extended_range", {{"wlan0_xr", "1"}, {"wlan0_minrate", "27"}}, {"wlan0 minrate 27"}, {}},
        {"quarter_channel_rate", {{"wlan0_channelbw", "10"}, {"wlan0_minrate", "24"}}, {"wlan0 minrate 24"}, {}},
        {"scan_list", {{"wlan0_scanlist", "1 6 11"}},
         {"wlan0 setscanlist -ALL", "wlan0 setscanlist +1", "wlan0 setscanlist +6", "wlan0 setscanlist +11"}, {}},
        {"mac_filter",
         {{"wlan0_macmode", "deny"}, {"wlan0_maclist", "02:00:00:00:00:01 bogus 02:00:00:00:00:02"}},
         {"wlan0 maccmd 3", "wlan0 maccmd 2", "wlan0 addmac 02:00:00:00:00:01", "wlan0 addmac 02:00:00:00:00:02"},
         {}},
        {"rts_and_protection", {{"wlan0_rts", "1"}, {"wlan0_rtsvalue", "800"}, {"wlan0_protmode", "RTS/CTS"}},
         {"wlan0 protmode 2"}, {"wlan0 rts 800"}},
        {"channel_shift", {{"wlan0_chanshift", "15"}}, {"wlan0 channelshift -3"}, {}},
        {"polling_mode_switches_wmm_on", {{"wlan0_pollingmode", "1"}}, {"wlan0 wmm 1"}, {}},
    };
    for (const auto &c : cases) {
        Sandbox sb;
        radio_test::prepare(sb, LEGACY_BOARD, legacy_ap(c.settings));
        configure(sb);
        const std::string iwpriv = recorded(sb, "iwpriv"), iwconfig = recorded(sb, "iwconfig");
        EXPECT_EQ(first_missing(iwpriv, c.iwpriv), "") << c.name << "\n" << iwpriv;
        EXPECT_EQ(first_missing(iwconfig, c.iwconfig), "") << c.name << "\n" << iwconfig;
    }
}

TEST(LegacyRadio, MinimumRatesTheWidthCannotCarryAreReset) {
    // Half and quarter width channels carry half and a quarter of the usual rates, so 54 Mbit/s
    // shrinks to 27 at 10 MHz and 13.5 at 5 MHz. Hence 30 is reset at 10 and 18 at 5, while 12 is
    // kept at 5. Rates that are too low are reset as well, such as 1.5 at 10 MHz.
    const struct {
        const char *width, *rate;
        bool reset;
    } cases[] = {{"20", "9", true},  {"20", "12", false}, {"40", "4.5", true}, {"10", "30", true},
                 {"10", "1.5", true}, {"5", "18", true},  {"5", "12", false},  {"2", "9", true}};
    for (const auto &c : cases) {
        Sandbox sb;
        radio_test::prepare(sb, LEGACY_BOARD, legacy_ap({{"wlan0_channelbw", c.width}, {"wlan0_minrate", c.rate}}));
        configure(sb);
        const std::string said = std::string(c.width) + " MHz, " + c.rate;
        // A rate that fits must stay in the settings exactly as it was given.
        EXPECT_EQ(sb.setting("wlan0_minrate"), c.reset ? "0" : c.rate) << said;
        // The whole list of minrate calls for wlan0: none after a reset, exactly one for a rate
        // that is kept.
        EXPECT_EQ(lines_starting(sb, "iwpriv", "wlan0 minrate"),
                  c.reset ? Lines{} : Lines{std::string("wlan0 minrate ") + c.rate})
            << said;
    }
}

TEST(LegacyRadio, InterfacesAreBridgedOrAddressedAndWdsPeersAdded) {
    Sandbox sb;
    // Each interface takes another path: wlan0 stays in the bridge by default, wlan0.1 is taken
    // out and given its own address, wlan0.2 is a station, and wlan0.wds1 belongs to a WDS peer
    // known by its hardware address.
    radio_test::prepare(sb, LEGACY_BOARD,
                        legacy_ap({{"wlan0_vifs", "wlan0.1 wlan0.2"},
                                   {"wlan0.1_bridged", "0"},
                                   {"wlan0.1_ipaddr", "10.20.0.1"},
                                   {"wlan0.1_netmask", "255.255.0.0"},
                                   {"wlan0.2_mode", "sta"},
                                   {"wlan0_wds1_if", "wlan0.wds1"},
                                   {"wlan0_wds1_enable", "3"},
                                   {"wlan0_wds1_hwaddr", "02:00:00:00:00:0b"}}));
    make_interfaces(sb, {"wlan0", "wlan0.1", "wlan0.2", "wlan0.wds1"});
    configure(sb);
    EXPECT_EQ(master_of(sb, "wlan0"), "br0");
    EXPECT_EQ(master_of(sb, "wlan0.1"), "");
    EXPECT_EQ(radio_test::addresses_of(sb, "wlan0.1"), "10.20.0.1/16");
    EXPECT_EQ(master_of(sb, "wlan0.2"), "") << "a station leaves its address to its client";
    EXPECT_FALSE(radio_test::is_up(sb, "wlan0.2"));
    // The peer is added through the parent wlan0, while bringing up and bridging, checked next,
    // are done on the peer's own interface.
    EXPECT_EQ(lines_starting(sb, "iwpriv", "wlan0 wds_add"), (Lines{"wlan0 wds_add 02:00:00:00:00:0b"}));
    EXPECT_TRUE(radio_test::is_up(sb, "wlan0.wds1"));
    EXPECT_EQ(master_of(sb, "wlan0.wds1"), "br0");
}

TEST(LegacyRadio, SecuredAccessPointStartsHostapdWithTheDriversFile) {
    Sandbox sb;
    radio_test::prepare(sb, LEGACY_BOARD,
                        legacy_ap({{"wlan0_akm", "psk2"}, {"wlan0_wpa_psk", "legacy passphrase"}, {"wlan0_ccmp", "1"}}));
    configure(sb);
    // The newline belongs to the match, so that a longer driver name would not pass.
    EXPECT_NE(sb.read("/tmp/wlan0_hostap.conf").value_or("").find("driver=madwifi\n"), std::string::npos);
    // One start in the background, with a pid file named after the interface and the same
    // configuration file that was read above.
    EXPECT_EQ(lines(sb.calls("hostapd")), (Lines{"-B -P /var/run/wlan0_hostapd.pid /tmp/wlan0_hostap.conf"}));
}

TEST(LegacyRadio, DeconfigurationDestroysTheDriversInterfaces) {
    Sandbox sb;
    radio_test::prepare(sb, LEGACY_BOARD, legacy_ap({}));
    make_interfaces(sb, {"wlan0", "wlan0.1", "wlan0.wds0", "wlan0.wds9"});
    // Puts all four into the state that has to be undone. ASSERT ends the test if this fails,
    // because links that were never bridged or up would satisfy the last checks with no work done.
    ASSERT_EQ(sb.sh("for i in wlan0 wlan0.1 wlan0.wds0 wlan0.wds9; do ip link set $i master br0 up; done").status, 0);
    radio_test::service(sb, {"deconfigurewifi", "start"});
    // Only the interfaces made by wlanconfig are destroyed through it; the WDS ones appear in no
    // destroy call.
    EXPECT_EQ(lines(sb.calls("wlanconfig")), (Lines{"wlan0 destroy", "wlan0.1 destroy"}));
    // The links still exist, as the recorded destroy removes nothing, so an empty master here
    // means that the service took them out of br0. wds0 and wds9 are the two ends of the one-digit
    // range.
    for (const char *name : {"wlan0", "wlan0.wds0", "wlan0.wds9"}) EXPECT_EQ(master_of(sb, name), "") << name;
    for (const char *name : {"wlan0", "wlan0.1", "wlan0.wds0"}) EXPECT_FALSE(radio_test::is_up(sb, name)) << name;
}

}  // namespace
