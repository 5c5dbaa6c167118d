// "/tmp/<radio>_hostap.conf" as the access-point writer makes it, kind by
// kind: each file holds its expected lines in order, and Debian's hostapd
// parses the whole file (less the items of hostapd_oracle.h) without a fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/wireless/hostapd_oracle.h"
#include "tests/wireless/wifi_test_support.h"

namespace {

using wifi_test::access_point;
using wifi_test::DUAL_BAND_AC;
using wifi_test::first_missing;
using wifi_test::hostapd_verdict;
using wifi_test::Keys;
using wifi_test::Step;
using wifi_test::with;
using wifi_test::write_conf;

// Runs the access-point writer over a table of settings and checks its output from two sides: an
// ordered comparison of text, and a parse by hostapd itself. Each row gives a board, settings, a
// radio and steps; the parameterised test puts them into a fresh sandbox, calls write_conf and
// reads the file back. The text checks catch a wrong value that hostapd would accept, and the
// parse catches a bad line that the row does not mention. A last test feeds hand-made files to
// hostapd_verdict, because an empty verdict means something only if bad files get a different one.
struct ConfCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as gtest demands.
    const char *name;
    // What the hardware can do, apart from what the settings ask for: the 80 MHz row on the
    // 802.11ac board bans he_ lines, while the rows on the 802.11ax board expect them.
    Keys board;
    Keys settings;
    // Has to agree with the prefix of the keys in settings (wlan1 with wlan1_akm), since it also
    // picks the output file that is read back.
    const char *radio;
    // Rows with one interface pass {1, 0} alone. The row with three access points adds {0, 1} and
    // {0, 2}, and its expected lines run from interface=wlan1 to bss=wlan1.1 and then bss=wlan1.2.
    std::vector<Step> steps;
    // Other lines may stand in between, so a row can list just the part it is about. Trailing
    // blanks count: "wpa_key_mgmt=WPA-PSK " ends in a space because the writer puts one after each
    // key-management word.
    std::vector<std::string> lines;   // whole lines, in this order
    // Being prefixes, short entries ban whole families: "wpa" in the WEP row rules out wpa= as
    // well as wpa_passphrase=, whereas "ieee80211n=0" still allows ieee80211n=1. An empty string
    // would match every line and fail the row.
    std::vector<std::string> absent;  // no line starts with any of these
};
// Lets gtest print a failing row by its name instead of dumping the bytes of the struct. gtest
// finds it by argument-dependent lookup, so it must stay in the namespace of ConfCase.
void PrintTo(const ConfCase &c, std::ostream *os) { *os << c.name; }

// 2437 MHz is channel 6, as (2437 - 2407) / 5 = 6, hence channel=6 and hw_mode=g in the first row.
// It must stay above CASES, which copies from it while the file's globals are initialised in
// order.
const Keys N_2GHZ = access_point("wlan1", "ng-only", "2437", "20");
// 5180 MHz is channel 36, as (5180 - 5000) / 5 = 36. It is the lowest 20 MHz channel of its 80 MHz
// block, so the centre lies 30 MHz higher, at the 5210 which the rows expect.
const Keys AC_5GHZ = access_point("wlan0", "ac-only", "5180", "80");

// Some values are derived, not copied. Management frame protection follows the akm words: psk3
// alone gives ieee80211w=2, psk2 with psk3 gives 1, psk2 alone writes no such line. The words psk
// and psk2 together give wpa=3, one bit for each generation. WEP keys are counted from 1 in the
// settings and from 0 in the file, so wlan1_key 2 becomes wep_default_key=1. With three access
// points a wlan1_bcn of 50 still comes out as beacon_int=100. At 160 MHz from 5500 the centre is
// 5500 + 70 = 5570.
const ConfCase CASES[] = {
    {"wpa2_psk_on_802_11n",
     DUAL_BAND_AC,
     with(N_2GHZ, {{"wlan1_akm", "psk2"}, {"wlan1_wpa_psk", "correct horse battery"}, {"wlan1_ccmp", "1"},
                   {"wlan1_wpa_gtk_rekey", "3600"}}),
     "wlan1",
     {{1, 0}},
     {"driver=nl80211", "ctrl_interface=/var/run/hostapd", "country_code=DE", "tx_queue_data2_burst=0",
      "wmm_ac_be_txop_limit=64", "ieee80211n=1", "noscan=1", "dynamic_ht40=0",
      "ht_capab=[HT20][SHORT-GI-20][TX-STBC][RX-STBC1]", "basic_rates=60 110 120 240",
      "supported_rates=60 90 110 120 180 240 360 480 540", "hw_mode=g", "channel=6", "frequency=2437",
      "beacon_int=100", "", "interface=wlan1", "multicast_to_unicast=0", "no_country_ie=1", "preamble=1",
      "disassoc_low_ack=1", "wmm_enabled=1", "bssid=00:11:22:33:44:60", "ignore_broadcast_ssid=0",
      "max_num_sta=256", "dtim_period=2", "ssid=velmar-wlan1", "bridge=br0", "bridge=br0", "logger_syslog=-1",
      "logger_stdout=-1", "logger_stdout_level=2", "eapol_version=1", "eapol_key_index_workaround=0", "wpa=2",
      "wpa_passphrase=correct horse battery", "wpa_key_mgmt=WPA-PSK ", "wpa_pairwise=CCMP", "okc=0",
      "disable_pmksa_caching=1", "wpa_group_rekey=3600", "wpa_strict_rekey=0", "signal_connect=-128",
      "signal_stay=-128", "signal_poll_time=10", "signal_strikes=3"},
     {"ieee80211w", "require_ht", "ieee80211ac", "uapsd_advertisement_enabled"}},
    {"wpa3_sae_on_802_11ac_80mhz",
     DUAL_BAND_AC,
     with(AC_5GHZ, {{"wlan0_akm", "psk3"}, {"wlan0_wpa_psk", "only-sae-here"}, {"wlan0_ccmp", "1"}}),
     "wlan0",
     {{1, 0}},
     {"tx_queue_data2_burst=2.0", "wmm_ac_be_txop_limit=0", "require_ht=1", "ieee80211n=1",
      "ht_capab=[HT40+][LDPC][SHORT-GI-20][SHORT-GI-40][TX-STBC][RX-STBC1][MAX-AMSDU-7935][DSSS_CCK-40]",
      "vht_capab=[MAX-MPDU-11454][RXLDPC][SHORT-GI-80][TX-STBC-2BY1][RX-STBC-1][MAX-A-MPDU-LEN-EXP7]",
      "ieee80211ac=1", "require_vht=1", "ieee80211d=1", "ieee80211h=1", "no_country_ie=1", "vht_oper_chwidth=1",
      "vht_oper_centr_freq_seg0_idx_freq=5210", "hw_mode=a", "basic_rates=60 120 240", "channel=36",
      "frequency=5180", "interface=wlan0", "uapsd_advertisement_enabled=0", "bssid=00:11:22:33:44:50", "wpa=2",
      "wpa_passphrase=only-sae-here", "wpa_key_mgmt=SAE ", "ieee80211w=2", "wpa_pairwise=CCMP"},
     {"he_", "ieee80211ax"}},
    {"wpa2_wpa3_transition",
     DUAL_BAND_AC,
     with(AC_5GHZ, {{"wlan0_akm", "psk2 psk3"}, {"wlan0_wpa_psk", "both-kinds-of-station"}, {"wlan0_ccmp", "1"}}),
     "wlan0",
     {{1, 0}},
     {"wpa=2", "wpa_passphrase=both-kinds-of-station", "wpa_key_mgmt=WPA-PSK SAE ", "ieee80211w=1",
      "wpa_pairwise=CCMP"},
     {}},
    {"wpa2_enterprise_with_radius_and_accounting",
     DUAL_BAND_AC,
     with(N_2GHZ, {{"wlan1_akm", "wpa2"}, {"wlan1_ccmp", "1"}, {"wlan1_radius_ipaddr", "192.168.1.2"},
                   {"wlan1_radius_port", "1812"}, {"wlan1_radius_key", "s3cr=t #x"},
                   {"wlan1_radius2_ipaddr", "192.168.1.3"}, {"wlan1_radius2_port", "1812"},
                   {"wlan1_radius2_key", "other"}, {"wlan1_acct", "1"}, {"wlan1_acct_ipaddr", "192.168.1.2"},
                   {"wlan1_acct_port", "1813"}, {"wlan1_acct_key", "acct-secret"}}),
     "wlan1",
     {{1, 0}},
     {"wpa=2", "wpa_key_mgmt=WPA-EAP ", "ieee8021x=1", "own_ip_addr=192.168.1.1", "eap_server=0", "auth_algs=1",
      "radius_retry_primary_interval=600", "eap_reauth_period=3600", "auth_server_addr=192.168.1.2",
      "auth_server_port=1812", "auth_server_shared_secret=s3cr=t #x", "auth_server_addr=192.168.1.3",
      "auth_server_port=1812", "auth_server_shared_secret=other", "acct_server_addr=192.168.1.2",
      "acct_server_port=1813", "acct_server_shared_secret=acct-secret", "wpa_pairwise=CCMP"},
     {"wpa_passphrase", "radius_client_addr", "ieee80211w"}},
    {"personal_and_enterprise_together",
     DUAL_BAND_AC,
     with(N_2GHZ, {{"wlan1_akm", "psk2 wpa2"}, {"wlan1_wpa_psk", "shared-by-all"}, {"wlan1_crypto", "tkip+aes"},
                   {"wlan1_radius_ipaddr", "192.168.1.2"}, {"wlan1_radius_port", "1812"},
                   {"wlan1_radius_key", "k"}}),
     "wlan1",
     {{1, 0}},
     {"wpa=2", "wpa_passphrase=shared-by-all", "wpa_key_mgmt=WPA-PSK WPA-EAP ", "ieee8021x=1",
      "auth_server_addr=192.168.1.2", "wpa_pairwise=TKIP CCMP", "okc=0"},
     {"ieee80211w", "ieee80211n=0"}},
    {"opportunistic_wireless_encryption",
     DUAL_BAND_AC,
     with(AC_5GHZ, {{"wlan0_akm", "owe"}, {"wlan0_ccmp", "1"}}),
     "wlan0",
     {{1, 0}},
     {"wpa=2", "wpa_key_mgmt=OWE ", "ieee80211w=2", "wpa_pairwise=CCMP", "okc=1"},
     {"wpa_passphrase", "disable_pmksa_caching"}},
    {"wpa3_enterprise_192",
     DUAL_BAND_AC,
     with(AC_5GHZ, {{"wlan0_akm", "wpa3-192"}, {"wlan0_radius_ipaddr", "192.168.1.2"}, {"wlan0_radius_port", "1812"},
                    {"wlan0_radius_key", "suite-b"}, {"wlan0_local_ip", "192.168.1.1"}}),
     "wlan0",
     {{1, 0}},
     {"wpa=2", "wpa_key_mgmt=WPA-EAP-SUITE-B-192 ", "ieee80211w=2", "ieee8021x=1",
      "radius_client_addr=192.168.1.1", "own_ip_addr=192.168.1.1", "wpa_pairwise=GCMP-256"},
     {}},
    {"the_other_wpa3_words",
     DUAL_BAND_AC,
     with(AC_5GHZ, {{"wlan0_akm", "psk2-sha256 wpa3 wpa2-sha384 wpa3-128"}, {"wlan0_wpa_psk", "sha-two-fifty-six"},
                    {"wlan0_radius_ipaddr", "192.168.1.2"}, {"wlan0_radius_port", "1812"},
                    {"wlan0_radius_key", "k"}}),
     "wlan0",
     {{1, 0}},
     {"wpa=2", "wpa_passphrase=sha-two-fifty-six", "wpa_key_mgmt=WPA-PSK-SHA256 WPA-EAP-SHA256 WPA-EAP-SUITE-B ",
      "ieee80211w=2", "ieee8021x=1", "wpa_pairwise=GCMP"},
     {}},
    {"wep_shared_key",
     DUAL_BAND_AC,
     with(N_2GHZ, {{"wlan1_akm", "wep"}, {"wlan1_authmode", "shared"}, {"wlan1_key1", "0123456789"},
                   {"wlan1_key2", "\"abcde\""}, {"wlan1_key", "2"}, {"wlan1_wpa_debug", "2"}}),
     "wlan1",
     {{1, 0}},
     {"ht_capab=[HT20][SHORT-GI-20][TX-STBC][RX-STBC1]", "interface=wlan1", "logger_syslog=-1",
      "logger_syslog_level=2", "logger_stdout=-1", "logger_stdout_level=2", "auth_algs=2", "wep_key0=0123456789",
      "wep_key1=\"abcde\"", "wep_default_key=1"},
     {"ieee80211n", "wpa"}},
    {"three_access_points_on_one_radio",
     DUAL_BAND_AC,
     with(N_2GHZ, {{"wlan1_vifs", "wlan1.1 wlan1.2"}, {"wlan1_bcn", "50"}, {"wlan1_akm", "psk2"},
                   {"wlan1_wpa_psk", "radio-own-key"}, {"wlan1.1_akm", "psk psk2"},
                   {"wlan1.1_wpa_psk", "guest-network-key"}, {"wlan1.1_ssid", "guests"}, {"wlan1.1_tkip", "1"},
                   {"wlan1.1_ccmp", "1"}, {"wlan1.2_akm", "disabled"}, {"wlan1.2_ssid", "open-hidden"},
                   {"wlan1.2_closed", "1"}, {"wlan1.2_ap_isolate", "1"}, {"wlan1.2_mode", "wdsap"}}),
     "wlan1",
     {{1, 0}, {0, 1}, {0, 2}},
     {"beacon_int=100", "interface=wlan1", "bssid=00:11:22:33:44:60", "ssid=velmar-wlan1",
      "wpa_passphrase=radio-own-key", "bss=wlan1.1", "multicast_to_unicast=0", "bssid=02:11:22:33:44:60",
      "ssid=guests", "wpa=3", "wpa_passphrase=guest-network-key", "wpa_key_mgmt=WPA-PSK ",
      "wpa_pairwise=CCMP TKIP", "bss=wlan1.2", "wds_sta=1", "bssid=06:11:22:33:44:60", "ap_isolate=1",
      "ignore_broadcast_ssid=1", "ssid=open-hidden"},
     {}},
    {"802_11ax_on_5ghz_160mhz",
     wifi_test::dual_band_ax(),
     with(access_point("wlan0", "ax-only", "5500", "160"),
          {{"wlan0_akm", "psk2"}, {"wlan0_wpa_psk", "sixth-generation"}, {"wlan0_ccmp", "1"}, {"wlan0_mubf", "1"}}),
     "wlan0",
     {{1, 0}},
     {"tx_queue_data2_burst=2.0", "require_ht=1", "ieee80211n=1",
      "vht_capab=[MAX-MPDU-11454][VHT160][RXLDPC][SHORT-GI-80][SHORT-GI-160][TX-STBC-2BY1][RX-STBC-1]"
      "[BF-ANTENNA-4][SOUNDING-DIMENSION-2][MU-BEAMFORMER][MAX-A-MPDU-LEN-EXP7]",
      "ieee80211ax=1", "ieee80211ac=1", "require_ht=1", "ieee80211d=1", "ieee80211h=1", "require_vht=1",
      "require_he=1", "he_mu_beamformer=1", "he_default_pe_duration=4", "he_mu_edca_ac_vo_timer=255",
      "he_bss_color=128", "he_bss_color_partial=0", "he_twt_required=0", "no_country_ie=1", "vht_oper_chwidth=2",
      "vht_oper_centr_freq_seg0_idx_freq=5570", "he_oper_chwidth=2", "he_oper_centr_freq_seg0_idx_freq=5570",
      "hw_mode=a", "channel=100", "frequency=5500"},
     {"ieee80211ax=0"}},
    {"802_11ax_on_2ghz",
     wifi_test::dual_band_ax(),
     with(access_point("wlan1", "axg-only", "2412", "40"),
          {{"wlan1_akm", "psk2"}, {"wlan1_wpa_psk", "sixth-generation"}, {"wlan1_ccmp", "1"}, {"wlan1_subf", "1"},
           {"wlan1_bss_color", "7"}, {"wlan1_twt_required", "1"}}),
     "wlan1",
     {{1, 0}},
     {"require_ht=1", "ieee80211n=1", "ht_capab=[HT40+][SHORT-GI-20][SHORT-GI-40][TX-STBC][RX-STBC1][DSSS_CCK-40]",
      "he_su_beamformer=1", "he_su_beamformee=1", "ieee80211ax=1", "he_rts_threshold=1023", "he_bss_color=7",
      "he_twt_required=1", "hw_mode=g", "basic_rates=10 20 55 60 110 120 240", "channel=1"},
     {"vht_", "ieee80211ac"}},
};

// Adds no members: the sandbox is made in the test body, so no row depends on what an earlier one
// left in a fixture.
class HostapdConf : public ::testing::TestWithParam<ConfCase> {};

// Uses EXPECT throughout, so one run reports a missing line, a banned line and hostapd's complaint
// together.
TEST_P(HostapdConf, FileHoldsItsLinesAndHostapdAcceptsIt) {
    const ConfCase &c = GetParam();
    harness::Sandbox sb;
    // Board and settings go in before write_conf, which is handed nothing but the sandbox, the
    // radio and the steps.
    sb.board(c.board);
    sb.seed(c.settings);
    write_conf(sb, c.radio, c.steps);
    const std::string path = std::string("/tmp/") + c.radio + "_hostap.conf";
    // A file that was not written turns into empty text here; the comparison then names the first
    // expected line, and hostapd_verdict answers "no file" with the path.
    const std::string conf = sb.read(path).value_or("");
    // An empty result means that all lines were found in order. On failure the whole generated
    // file is printed beside the missing line.
    EXPECT_EQ(first_missing(conf, c.lines), "") << conf;
    // Tests each line of the file against each banned prefix, from its first column, and prints
    // the offending line alone.
    for (const std::string &line : wifi_test::lines_of(conf))
        for (const std::string &prefix : c.absent) EXPECT_FALSE(line.starts_with(prefix)) << line;
    // Works on a copy at /tmp/.judged.conf with the firmware's own items taken out, so the
    // generated file stays as written. On failure the verdict holds hostapd's output and the text
    // it was given.
    EXPECT_EQ(hostapd_verdict(sb, path), "");
}

// Without this generator gtest would number the rows; with it a single kind can be picked by name
// in a test filter.
INSTANTIATE_TEST_SUITE_P(Kinds, HostapdConf, ::testing::ValuesIn(CASES),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The judge itself: it passes only what hostapd parses to the end.
TEST(HostapdOracle, RefusesWhatHostapdRefusesAndDropsOnlyItsList) {
    harness::Sandbox sb;
    // Enough for hostapd to get as far as the driver. The three files below add to it, so whatever
    // changes the verdict lies in the added lines.
    const std::string base = "driver=nl80211\ninterface=wlan0\nssid=x\nhw_mode=g\nchannel=1\n";
    // Covers both ways of matching in HOSTAPD_DROPS: noscan and signal_strikes by the exact word,
    // the centre frequency by the "*_idx_freq" ending. What is left to judge equals base.
    sb.write("/tmp/clean.conf", base + "noscan=1\nvht_oper_centr_freq_seg0_idx_freq=5210\nsignal_strikes=3\n");
    // Not on the drop list, so without_dropped leaves it in and hostapd gets to see it.
    sb.write("/tmp/unknown.conf", base + "no_such_item=1\n");
    // Each line is known by itself; the fault is that WPA-PSK has no passphrase or key, which
    // hostapd finds when it checks the configuration as a whole.
    sb.write("/tmp/no_key.conf", base + "wpa=2\nwpa_key_mgmt=WPA-PSK\n");
    // Empty only when hostapd ran and got to the missing nl80211 driver, so a hostapd that could
    // not start would fail here too.
    EXPECT_EQ(wifi_test::hostapd_verdict(sb, "/tmp/clean.conf"), "");
    // The whole phrase is needed, because the verdict also quotes the judged file, where
    // no_such_item would be found whatever hostapd said.
    EXPECT_NE(wifi_test::hostapd_verdict(sb, "/tmp/unknown.conf").find("unknown configuration item 'no_such_item'"),
              std::string::npos);
    EXPECT_NE(wifi_test::hostapd_verdict(sb, "/tmp/no_key.conf").find("errors found"), std::string::npos);
}

}  // namespace
