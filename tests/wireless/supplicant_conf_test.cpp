// "/tmp/<if>_wpa_supplicant.conf" as the station writer makes it, kind by
// kind: each file holds its expected lines in order, and Debian's
// wpa_supplicant parses the whole file (less the fields of
// supplicant_oracle.h) without a fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/wireless/station_support.h"
#include "tests/wireless/supplicant_oracle.h"
#include "tests/wireless/wifi_test_support.h"

namespace {

using wifi_test::DUAL_BAND_AC;
using wifi_test::first_missing;
using wifi_test::Keys;
using wifi_test::station;
using wifi_test::with;

const std::string HEX_KEY = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";
const std::string CERT = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";

struct StationCase {
    const char *name;
    Keys board;
    Keys settings;
    const char *ifname;
    int adhoc;
    std::vector<std::string> lines;   // whole lines, in this order
    std::vector<std::string> absent;  // no line starts with any of these
};
void PrintTo(const StationCase &c, std::ostream *os) { *os << c.name; }

const Keys AC_STATION = station("wlan0", "sta", "ac-only", "5180", "80");

const StationCase CASES[] = {
    {"wpa2_psk_station_on_802_11ac",
     DUAL_BAND_AC,
     with(AC_STATION, {{"wlan0_akm", "psk2"}, {"wlan0_wpa_psk", "correct horse battery"}, {"wlan0_ccmp", "1"},
                       {"wlan0_bssid", " 00:11:22:33: 44:55"}, {"wlan0_bgscan_mode", "simple"},
                       {"wlan0_bgscan_short_int", "0"}, {"wlan0_bgscan_threshold", "0"},
                       {"wlan0_bgscan_long_int", "0"}}),
     "wlan0",
     0,
     {"ap_scan=1", "ctrl_interface=/var/run/wpa_supplicant", "fast_reauth=1", "eapol_version=1", "network={",
      "\tsmps=0", "\tssid=\"uplink\"", "\tbssid=00:11:22:33:44:55", "\tscan_ssid=1", "\tbgscan=\"simple:30:-45:300\"",
      "\tkey_mgmt=WPA-PSK ", "\tpairwise=CCMP", "\tgroup=CCMP TKIP", "\tproto=RSN", "\tpsk=\"correct horse battery\"",
      "}"},
     {"\tdisable_", "\tmode=", "\tfrequency"}},
    {"wpa_and_wpa2_psk_station_on_802_11ax_at_20mhz",
     wifi_test::dual_band_ax(),
     with(station("wlan1", "sta", "ng-only", "2437", "20"),
          {{"wlan1_akm", "psk psk2"}, {"wlan1_wpa_psk", HEX_KEY}, {"wlan1_crypto", "tkip+aes"}, {"wlan1_shortgi", "0"},
           {"wlan1_smps", "1"}, {"wlan1_bgscan_mode", "learn"}, {"wlan1_bgscan_short_int", "10"},
           {"wlan1_bgscan_threshold", "-60"}, {"wlan1_bgscan_long_int", "200"}, {"wlan1_bssid", "00:00:00:00:00:00"}}),
     "wlan1",
     0,
     {"network={", "\tdisable_vht=1", "\tdisable_he=1", "\tdisable_he=1", "\tsmps=1", "\tdisable_ht40=1",
      "\tdisable_sgi=1", "\tssid=\"uplink\"", "\tscan_ssid=1", "\tbgscan=\"learn:10:-60:200:/tmp/wlan1_bgscan.db\"",
      "\tkey_mgmt=WPA-PSK ", "\tpairwise=CCMP TKIP", "\tgroup=CCMP TKIP", "\tproto=WPA RSN", "\tpsk=" + HEX_KEY, "}"},
     {"\tdisable_ht=", "\tbssid"}},
    {"wpa2_enterprise_peap",
     DUAL_BAND_AC,
     with(AC_STATION, {{"wlan0_akm", "peap wpa2"}, {"wlan0_ccmp", "1"}, {"wlan0_eapol_version", "2"},
                       {"wlan0_peap8021xuser", "alice"}, {"wlan0_peap8021xpasswd", "pa ss"},
                       {"wlan0_peap8021xca", CERT}, {"wlan0_peap8021xphase2", "auth=MSCHAPV2"},
                       {"wlan0_peap8021xanon", "anonymous"}, {"wlan0_peap8021xaddopt", "priority=5"}}),
     "wlan0",
     0,
     {"ctrl_interface=/var/run/wpa_supplicant", "ap_scan=1", "fast_reauth=1", "eapol_version=2", "network={",
      "\tssid=\"uplink\"", "\tscan_ssid=1", "\tpairwise=CCMP", "\tgroup=CCMP TKIP", "\tkey_mgmt=WPA-EAP ",
      "\teap=PEAP", "\tidentity=\"alice\"", "\tpassword=\"pa ss\"", "\tca_cert=\"/tmp/wlan0/ca.pem\"",
      "\tphase1=\"peapver=0\"", "\tphase2=\"auth=MSCHAPV2\"", "\tanonymous_identity=\"anonymous\"", "\tpriority=5",
      "}"},
     {"\tdisable_", "\tsmps", "\tpsk"}},
    {"wpa2_enterprise_tls_beside_802_1x",
     DUAL_BAND_AC,
     with(AC_STATION, {{"wlan0_akm", "tls wpa2 802.1x"}, {"wlan0_shortgi", "0"}, {"wlan0_tls8021xuser", "device-7"},
                       {"wlan0_tls8021xpasswd", "key-pass"}, {"wlan0_tls8021xca", CERT},
                       {"wlan0_tls8021xpem", CERT}, {"wlan0_tls8021xprv", "-----BEGIN PRIVATE KEY-----\n"}}),
     "wlan0",
     0,
     {"network={", "\tdisable_sgi=1", "\tssid=\"uplink\"", "\tscan_ssid=1", "\tkey_mgmt=WPA-EAP IEEE8021X ",
      "\teap=TLS", "\tidentity=\"device-7\"", "\tca_cert=\"/tmp/wlan0/ca.pem\"",
      "\tclient_cert=\"/tmp/wlan0/user.pem\"", "\tprivate_key=\"/tmp/wlan0/user.prv\"",
      "\tprivate_key_passwd=\"key-pass\"", "\teapol_flags=3", "}"},
     {"\tpairwise", "\tphase"}},
    {"eap_blocks_in_the_order_tls_peap_ttls_leap",
     DUAL_BAND_AC,
     with(AC_STATION, {{"wlan0_akm", "peap leap ttls tls wpa"}, {"wlan0_tls8021xuser", "tls-user"},
                       {"wlan0_peap8021xuser", "peap-user"}, {"wlan0_peap8021xphase1", "peapver=1"},
                       {"wlan0_ttls8021xuser", "ttls-user"}, {"wlan0_ttls8021xpasswd", "ttls-pass"},
                       {"wlan0_ttls8021xphase2", "auth=PAP"}, {"wlan0_leap8021xuser", "leap-user"},
                       {"wlan0_leap8021xpasswd", "leap-pass"}}),
     "wlan0",
     0,
     {"\teap=TLS", "\tidentity=\"tls-user\"", "}", "network={", "\tkey_mgmt=WPA-EAP ", "\teap=PEAP",
      "\tidentity=\"peap-user\"", "\tphase1=\"peapver=1\"", "}", "\teap=TTLS", "\tidentity=\"ttls-user\"",
      "\tpassword=\"ttls-pass\"", "\tphase2=\"auth=PAP\"", "}", "\teap=LEAP", "\tauth_alg=LEAP",
      "\tproto=WPA RSN", "\tidentity=\"leap-user\"", "\tpassword=\"leap-pass\"", "}"},
     {}},
    {"mesh_point_with_wpa2_at_80mhz",
     DUAL_BAND_AC,
     with(station("wlan0", "mesh", "ac-only", "5180", "80"),
          {{"wlan0_akm", "psk2"}, {"wlan0_crypto", "aes"}, {"wlan0_wpa_psk", "mesh-secret"}}),
     "wlan0",
     0,
     {"ctrl_interface=/var/run/wpa_supplicant", "fast_reauth=1", "eapol_version=1", "network={", "\tsmps=0",
      "\tssid=\"uplink\"", "\tmode=5", "\tmesh_fwding=1", "\tfixed_freq=1", "\tfrequency=5180", "\tht40=1",
      "\thtmode=HT40+", "\tvht=1", "\tmax_oper_chwidth=1", "\tvht_center_freq1=5210", "\tkey_mgmt=SAE",
      "\tnoscan=1", "\tpairwise=CCMP", "\tgroup=CCMP", "\tproto=RSN", "\tpsk=\"mesh-secret\"", "}"},
     {"ap_scan", "\tscan_ssid", "\the=", "\tbssid"}},
    {"mesh_point_on_802_11ax_at_160mhz",
     wifi_test::dual_band_ax(),
     with(station("wlan0", "mesh", "ax-only", "5500", "160"),
          {{"wlan0_akm", "psk2"}, {"wlan0_ccmp-256", "1"}, {"wlan0_wpa_psk", "mesh-secret-two"},
           {"wlan0_mesh_fwding", "0"}}),
     "wlan0",
     0,
     {"\tmode=5", "\tmesh_fwding=0", "\tfrequency=5500", "\tht40=1", "\thtmode=HT40+", "\tvht=1", "\the=1",
      "\tmax_oper_chwidth=2", "\tvht_center_freq1=5570", "\tkey_mgmt=SAE", "\tnoscan=1", "\tpairwise=CCMP-256",
      "\tgroup=CCMP-256 GCMP-256 GCMP CCMP"},
     {"\tdisable_"}},
    {"open_mesh_point_at_80_plus_80mhz",
     DUAL_BAND_AC,
     with(station("wlan0", "mesh", "ac-only", "5180", "80+80"), {{"wlan0_channel2", "5775"}}),
     "wlan0",
     0,
     {"ctrl_interface=/var/run/wpa_supplicant", "network={", "\tssid=\"uplink\"", "\tmode=5", "\tfrequency=5180",
      "\thtmode=HT40+", "\tvht=1", "\tmax_oper_chwidth=3", "\tvht_center_freq1=5210", "\tvht_center_freq2=5775",
      "\tkey_mgmt=NONE", "}"},
     {"ap_scan", "\tdisable_"}},
    {"mesh_point_above_its_wide_channels_centre",
     DUAL_BAND_AC,
     station("wlan0", "mesh", "ac-only", "5240", "80"),
     "wlan0",
     0,
     {"\tfrequency=5240", "\thtmode=HT40-", "\tmax_oper_chwidth=1", "\tvht_center_freq1=5210"},
     {}},
    {"open_ad_hoc_cell_at_5180mhz_20mhz",
     DUAL_BAND_AC,
     with(station("wlan0", "adhoc", "mixed", "5180", "20"), {{"wlan0_cellid", "02:ca:fe:00:00:01"}}),
     "wlan0",
     1,
     {"ctrl_interface=/var/run/wpa_supplicant", "ap_scan=2", "network={", "\tdisable_ht40=1", "\tssid=\"uplink\"",
      "\tmode=1", "\tfixed_freq=1", "\tfrequency=5180", "\thtmode=HT20", "\tbssid=02:ca:fe:00:00:01",
      "\tkey_mgmt=NONE", "}"},
     {"\tht40", "\tvht", "fast_reauth", "\tdisable_vht", "\tscan_ssid"}},
    {"ad_hoc_cell_with_shared_wep",
     DUAL_BAND_AC,
     with(station("wlan1", "adhoc", "bg-mixed", "2412", "20"),
          {{"wlan1_akm", "wep"}, {"wlan1_authmode", "shared"}, {"wlan1_key1", "0123456789"},
           {"wlan1_key2", "\"abcde\""}, {"wlan1_key", "2"}}),
     "wlan1",
     1,
     {"ap_scan=2", "network={", "\tdisable_vht=1", "\tdisable_ht=1", "\tssid=\"uplink\"", "\tmode=1",
      "\tfrequency=2412", "\thtmode=HT20", "\tkey_mgmt=NONE", "auth_alg=SHARED", "wep_key0=0123456789",
      "wep_key1=\"abcde\"", "wep_tx_keyidx=1", "}"},
     {"\tdisable_ht40"}},
    {"ad_hoc_cell_with_wpa2_at_40mhz_below",
     DUAL_BAND_AC,
     with(station("wlan1", "adhoc", "ng-only", "2437", "40"),
          {{"wlan1_akm", "psk2"}, {"wlan1_ccmp", "1"}, {"wlan1_wpa_psk", "cell-secret"}}),
     "wlan1",
     1,
     {"ap_scan=2", "network={", "\tsmps=0", "\tssid=\"uplink\"", "\tmode=1", "\tfixed_freq=1", "\tfrequency=2437",
      "\tht40=1", "\thtmode=HT40-", "\tkey_mgmt=WPA-PSK ", "\tpairwise=CCMP", "\tgroup=CCMP TKIP", "\tproto=RSN",
      "\tpsk=\"cell-secret\"", "}"},
     {"\tdisable_ht40", "\tvht"}},
};

class SupplicantConf : public ::testing::TestWithParam<StationCase> {};

TEST_P(SupplicantConf, FileHoldsItsLinesAndWpaSupplicantAcceptsIt) {
    const StationCase &c = GetParam();
    harness::Sandbox sb;
    sb.board(c.board);
    sb.seed(c.settings);
    const std::string conf = wifi_test::write_station(sb, c.ifname, c.adhoc);
    EXPECT_EQ(first_missing(conf, c.lines), "") << conf;
    for (const std::string &line : wifi_test::lines_of(conf))
        for (const std::string &prefix : c.absent) EXPECT_FALSE(line.starts_with(prefix)) << line;
    EXPECT_EQ(wifi_test::supplicant_verdict(sb, std::string("/tmp/") + c.ifname + "_wpa_supplicant.conf"), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, SupplicantConf, ::testing::ValuesIn(CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// The judge itself: it passes only what wpa_supplicant parses to the end,
// and drops only its list.
TEST(SupplicantOracle, RefusesWhatWpaSupplicantRefusesAndDropsOnlyItsList) {
    harness::Sandbox sb;
    const std::string head = "ctrl_interface=/var/run/wpa_supplicant\nnetwork={\n\tssid=\"x\"\n";
    sb.write("/tmp/clean.conf", head + "\tdisable_he=1\n\tsmps=0\n\thtmode=HT20\n\tnoscan=1\n\the=1\n}\n");
    sb.write("/tmp/unknown.conf", head + "\tno_such_field=1\n}\n");
    sb.write("/tmp/bad_key.conf", head + "\tkey_mgmt=WPA-PSK\n\tpsk=\"short\"\n}\n");
    sb.write("/tmp/mesh_psk.conf", head + "\tmode=5\n\tkey_mgmt=WPA-PSK\n}\n");
    EXPECT_EQ(wifi_test::supplicant_verdict(sb, "/tmp/clean.conf"), "");
    EXPECT_NE(wifi_test::supplicant_verdict(sb, "/tmp/unknown.conf").find("unknown network field 'no_such_field'"),
              std::string::npos);
    EXPECT_NE(wifi_test::supplicant_verdict(sb, "/tmp/bad_key.conf").find("Invalid passphrase length"),
              std::string::npos);
    EXPECT_NE(wifi_test::supplicant_verdict(sb, "/tmp/mesh_psk.conf").find("key_mgmt for mesh network"),
              std::string::npos);
}

}  // namespace
