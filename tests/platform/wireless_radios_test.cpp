// The wireless platform layer on a system without wireless PHYs: every
// answer comes from the radio keys of the board description. Run through
// the test tool wireless_tool inside the sandbox, one board per sandbox.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"

namespace {

using Keys = std::map<std::string, std::string>;

// A path as seen inside the sandbox, where sb.run starts the command.
constexpr const char *TOOL = "/.harness/bin/wireless_tool";

// A dual-band 802.11ac router: a 5 GHz ath10k radio beside a 2.4 GHz ath9k one.
const Keys DUAL_BAND_AC = {
    {"radios", "2"},
    {"radio0_driver", "ath10k_pci"},
    {"radio0_bands", "5g"},
    {"radio0_ht_capa", "0x19ef"},
    {"radio0_vht_capa", "0x38979f6"},
    {"radio0_tx_antennas", "3"},
    {"radio0_rx_antennas", "3"},
    {"radio0_ap_uapsd", "1"},
    {"radio0_beacon_limit", "1"},
    {"radio0_mac", "00:11:22:33:44:50"},
    {"radio1_driver", "ath9k"},
    {"radio1_bands", "2g"},
    {"radio1_ht_capa", "0x11ee"},
    {"radio1_static_smps", "1"},
    {"radio1_airtime_fairness", "1"},
    {"radio1_mac", "00:11:22:33:44:60"},
};
// A single-band 802.11n router: defaults for driver (ath9k), band and antennas.
const Keys SINGLE_BAND_N = {{"radios", "1"}, {"radio0_ht_capa", "0x11ce"}, {"radio0_phy", "2"}};
// The legacy driver on an extended-power a/b/g card that reaches below 2412 MHz.
const Keys LEGACY = {{"radios", "1"},
                     {"radio0_driver", "legacy"},
                     {"radio0_bands", "2g 5g"},
                     {"radio0_emp", "1"},
                     {"radio0_channels", "2312 2412 2437 5180"}};

// A failing tool marks the test as failed but its output is still returned, so the caller's
// comparison shows what was printed. The -1 and "none" answers are output, not exit codes; even
// then the tool has to exit with 0.
std::string tool(const harness::Sandbox &sb, const std::vector<std::string> &args) {
    std::vector<std::string> argv = {TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    harness::RunResult r = sb.run(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// Each call builds a fresh sandbox, so no board or setting carries over between cases. Tests that
// need a shim, an interface or several calls on one board make their own sandbox and use tool
// directly.
std::string tool_on(const Keys &board, const std::vector<std::string> &args, const Keys &settings = {}) {
    harness::Sandbox sb;
    sb.board(board);
    if (!settings.empty()) sb.seed(settings);
    return tool(sb, args);
}

struct InventoryCase {
    const char *name;
    Keys board;
    const char *answers;
};

// The expected texts also pin the defaults: one antenna each way, "none" for a missing address,
// and the radio's own index as PHY number unless a key such as radio0_phy says otherwise. The
// legacy radio shows neither mac80211 nor a driver name. A board without the radios key has no
// radios at all.
TEST(WirelessRadios, InventoryAndCapabilitiesFollowTheBoard) {
    const InventoryCase cases[] = {
        {"dual_band_ac", DUAL_BAND_AC,
         "count=2\n"
         "wlan0 phy=0 antennas=3/3 mac=00:11:22:33:44:50: mac80211 ath10k 5ghz ht ac uapsd beacon_limit\n"
         "wlan1 phy=1 antennas=1/1 mac=00:11:22:33:44:60: mac80211 ath9k 2ghz ht static_smps airtime_fairness\n"},
        {"single_band_n", SINGLE_BAND_N, "count=1\nwlan0 phy=2 antennas=1/1 mac=none: mac80211 ath9k 2ghz ht\n"},
        {"legacy", LEGACY, "count=1\nwlan0 phy=0 antennas=1/1 mac=none: 2ghz 5ghz emp superchannel\n"},
        {"no_radios", {{"brand", "12"}}, "count=0\n"},
    };
    for (const InventoryCase &c : cases) EXPECT_EQ(tool_on(c.board, {"radios"}), c.answers) << c.name;
}

TEST(WirelessRadios, AnExistingInterfaceGivesItsOwnAddress) {
    harness::Sandbox sb;
    sb.board(DUAL_BAND_AC);
    // A veth pair will do, since only an interface of the right name with an address is needed.
    // That address must win over the board's 00:11:22:33:44:60, and it is printed in capitals.
    ASSERT_EQ(sb.sh("ip link add wlan1 address 02:aa:bb:cc:dd:ee type veth peer name p-wlan1").status, 0);
    EXPECT_NE(tool(sb, {"radios"}).find("wlan1 phy=1 antennas=1/1 mac=02:AA:BB:CC:DD:EE:"), std::string::npos);
}

// Each line of list is a frequency and, in hex, its possible places in a row of eight 20 MHz slots
// centred on the wide channel. 40 MHz uses the middle two (08 lower, 10 upper), 80 MHz the middle
// four (04 to 20), and 160 MHz all eight (01 to 80). At 20 MHz the place is 00.
struct ChannelCase {
    const char *name;
    Keys board;
    const char *width;
    const char *list;
};

TEST(WirelessRadios, ChannelListsGiveThePlacesOfWideChannels) {
    // Seven channels, one short of a full row of eight: 5180 to 5240 make a complete 80 MHz group,
    // 5260 to 5300 do not. Channels without a place are left out of the list, so 160 MHz gives no
    // lines at all.
    Keys partial_5ghz = DUAL_BAND_AC;
    partial_5ghz["radio0_channels"] = "5180 5200 5220 5240 5260 5280 5300";
    const ChannelCase cases[] = {
        {"five_ghz_20", partial_5ghz, "20", "5180 00\n5200 00\n5220 00\n5240 00\n5260 00\n5280 00\n5300 00\n"},
        // 5300's partner 5320 is missing: it has no 40 MHz place.
        {"five_ghz_40", partial_5ghz, "40", "5180 08\n5200 10\n5220 08\n5240 10\n5260 08\n5280 10\n"},
        {"five_ghz_80", partial_5ghz, "80", "5180 04\n5200 08\n5220 10\n5240 20\n"},
        {"five_ghz_80_plus_80_asks_for_80", partial_5ghz, "8080", "5180 04\n5200 08\n5220 10\n5240 20\n"},
        {"five_ghz_160_needs_eight_channels", partial_5ghz, "160", ""},
        {"two_ghz_40_either_side_inside_the_band",
         {{"radios", "1"}, {"radio0_channels", "2412 2432 2452 2472 2484"}},
         "40",
         "2412 08\n2432 18\n2452 18\n2472 10\n"},
    };
    // On 2.4 GHz places can add up: 2432 has partners 20 MHz below and above, so it shows 08 + 10
    // = 18. 2412 and 2472 have a partner on one side only, and 2484 has none.
    for (const ChannelCase &c : cases) EXPECT_EQ(tool_on(c.board, {"channels", "wlan0", c.width}), c.list) << c.name;
    EXPECT_EQ(tool_on(DUAL_BAND_AC, {"channels", "wlan0", "160"}),
              "5180 01\n5200 02\n5220 04\n5240 08\n5260 10\n5280 20\n5300 40\n5320 80\n"
              "5500 01\n5520 02\n5540 04\n5560 08\n5580 10\n5600 20\n5620 40\n5640 80\n")
        << "the usual 5 GHz channels hold two 160 MHz channels";
}

// The index is the distance from the channel to the centre of the wide channel in 5 MHz steps, and
// the direction is the side the centre lies on. For 5500 at 160 MHz the centre is 5570, so 70 / 5
// = 14 upwards. The word gives the side of the 40 MHz partner instead, so it can disagree with the
// direction: 5300 pairs with 5320 above it (HT40+), while its 80 MHz centre 5290 lies below (-1).
struct OffsetCase {
    const char *channel;
    const char *width;
    const char *sideband;
    const char *answer;  // word, direction, index
};

TEST(WirelessRadios, ChannelOffsetLocatesTheConfiguredChannel) {
    // The sideband setting matters only on 2.4 GHz here, where "ull" and "luu" turn the same
    // channel up or down. At the band edges the side that exists wins over the one asked for. For
    // "HT20 0 6" the 0 and 6 are values from before the call, not a computed offset.
    const OffsetCase cases[] = {
        {"5260", "80", "", "HT40+ 1 6\n"},      // lowest of 5260-5320
        {"5300", "80", "", "HT40+ -1 2\n"},     // third of it: centre 5290 below
        {"5320", "80+80", "", "HT40- -1 6\n"},
        {"5500", "160", "", "HT40+ 1 14\n"},
        {"5200", "40", "", "HT40- -1 2\n"},
        {"5200", "2040", "", "HT40- -1 2\n"},
        {"2437", "40", "ull", "HT40+ 1 2\n"},
        {"2437", "40", "luu", "HT40- -1 2\n"},
        {"2412", "40", "luu", "HT40+ 1 2\n"},   // nothing below channel 1
        {"2462", "40", "upper", "HT40- -1 2\n"},  // nothing above 2472
        {"5180", "20", "", "HT20 0 6\n"},       // narrow: direction and index untouched
        {"0", "80", "", "HT20 0 6\n"},          // automatic channel
    };
    for (const OffsetCase &c : cases)
        EXPECT_EQ(tool_on(DUAL_BAND_AC, {"offset", "wlan0"},
                          {{"wlan0_channel", c.channel}, {"wlan0_channelbw", c.width}, {"wlan0_nctrlsb", c.sideband}}),
                  c.answer)
            << c.channel << " " << c.width << " " << c.sideband;
}

TEST(WirelessRadios, AutomaticChannelIsTheQuietestOfTheSurvey) {
    Keys surveyed = DUAL_BAND_AC;
    // FREQ:NOISE:ACTIVE:BUSY; 5200 and 5220 are equally busy, 5220 is quieter.
    surveyed["radio0_survey"] = "5180:-95:1000:800 5200:-90:1000:100 5220:-95:1000:100 5240:-95:1000:500";
    // The last argument changes only the place printed behind the frequency; the channel chosen
    // stays the same.
    EXPECT_EQ(tool_on(surveyed, {"autochannel", "wlan0", "0"}), "5220 00\n");
    EXPECT_EQ(tool_on(surveyed, {"autochannel", "wlan0", "2"}), "5220 10\n");
    EXPECT_EQ(tool_on(surveyed, {"autochannel", "wlan0", "1"}), "5220 08\n");
    EXPECT_EQ(tool_on(DUAL_BAND_AC, {"autochannel", "wlan0", "0"}), "none\n") << "no survey, no answer";
}

TEST(WirelessRadios, CapabilityTextsFollowTheFieldsAndTheSwitches) {
    harness::Sandbox sb;
    sb.board(DUAL_BAND_AC);
    // Both calls read the same field, 0x19ef. TX-STBC, RX-STBC1 and MAX-AMSDU-7935 appear in both
    // and follow from the field alone; LDPC, the short guard intervals and DSSS_CCK-40 also need
    // their switches. A switch can only hold back what the field has: greenfield is bit 0x10,
    // which is not set in 0x19ef.
    EXPECT_EQ(tool(sb, {"caps", "wlan0", "1", "0", "1", "1"}),
              "[LDPC][SHORT-GI-20][SHORT-GI-40][TX-STBC][RX-STBC1][MAX-AMSDU-7935][DSSS_CCK-40]\n");
    EXPECT_EQ(tool(sb, {"caps", "wlan0", "0", "1", "0", "0"}), "[TX-STBC][RX-STBC1][MAX-AMSDU-7935]\n")
        << "greenfield asked for, but the radio has none";
    // The two calls differ in their last four switches, which add or remove the 160 MHz texts and
    // the SU and MU beamforming texts. BF-ANTENNA-4 and SOUNDING-DIMENSION-2 stay even with the SU
    // texts gone.
    EXPECT_EQ(tool(sb, {"vhtcaps", "wlan0", "1", "1", "1", "0", "1", "0"}),
              "[MAX-MPDU-11454][VHT160][RXLDPC][SHORT-GI-80][SHORT-GI-160][TX-STBC-2BY1][RX-STBC-1]"
              "[SU-BEAMFORMER][SU-BEAMFORMEE][BF-ANTENNA-4][SOUNDING-DIMENSION-2][MAX-A-MPDU-LEN-EXP7]\n");
    EXPECT_EQ(tool(sb, {"vhtcaps", "wlan0", "1", "1", "0", "0", "0", "1"}),
              "[MAX-MPDU-11454][RXLDPC][SHORT-GI-80][TX-STBC-2BY1][RX-STBC-1][BF-ANTENNA-4]"
              "[SOUNDING-DIMENSION-2][MU-BEAMFORMER][MAX-A-MPDU-LEN-EXP7]\n");
    EXPECT_EQ(tool(sb, {"vhtcaps", "wlan1", "1", "1", "0", "0", "0", "0"}), "\n") << "an 802.11n radio has no VHT";
}

TEST(WirelessRadios, StationsCarryTheirSignalAndTheChannelsNoise) {
    Keys board = DUAL_BAND_AC;
    board["radio0_stations"] = "00:11:22:33:44:55@-52 66:77:88:99:aa:bb@-70 not-a-mac@-1";
    board["radio0_survey"] = "5180:-92:100:10 5200:-80:100:10";
    // A virtual interface such as wlan0.1 is answered from its radio, wlan0. Entries that are no
    // address are skipped, and addresses come out in capitals. Every station gets the noise of one
    // channel, here 5180 with -92, not the -80 of 5200.
    EXPECT_EQ(tool_on(board, {"stations", "wlan0.1"}), "00:11:22:33:44:55 -52 -92\n66:77:88:99:AA:BB -70 -92\n");
    EXPECT_EQ(tool_on(board, {"stations", "wlan1"}), "");
}

TEST(WirelessRadios, AntennasAreSetOnTheRadiosPhy) {
    harness::Sandbox sb;
    sb.board(SINGLE_BAND_N);
    // The shim stands in for iw and records its arguments, so the test can check the command
    // without a real PHY.
    sb.shim("iw");
    EXPECT_EQ(tool(sb, {"antennas", "wlan0", "3", "1"}), "0\n");
    EXPECT_EQ(tool(sb, {"antennas", "wlan3", "3", "1"}), "-1\n");
    // The PHY number comes from radio0_phy, so wlan0 means phy2, not phy0. The list has exactly
    // one call: wlan3 has no radio and must be refused before iw is started.
    EXPECT_EQ(sb.calls("iw"), (std::vector<std::vector<std::string>>{{"phy", "phy2", "set", "antenna", "3", "1"}}));
}

// No board is set up, so the names have to resolve without any radio. An unknown name gives "none"
// rather than some default country.
TEST(WirelessRadios, CountryNamesHaveTheirCodes) {
    harness::Sandbox sb;
    EXPECT_EQ(tool(sb, {"iso", "UNITED_STATES"}), "US\n");
    EXPECT_EQ(tool(sb, {"iso", "GERMANY"}), "DE\n");
    EXPECT_EQ(tool(sb, {"iso", "KOREA_REPUBLIC"}), "KR\n");
    EXPECT_EQ(tool(sb, {"iso", "ATLANTIS"}), "none\n");
}

}  // namespace
