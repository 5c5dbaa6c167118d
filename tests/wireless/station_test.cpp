// The station writer's hostile settings, keys wpa_supplicant would refuse,
// the files holding secrets, and the legacy driver's station start.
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
using wifi_test::mode_of;
using wifi_test::station;
using wifi_test::supplicant_verdict;
using wifi_test::with;
using wifi_test::write_station;

const Keys STA0 = station("wlan0", "sta", "ac-only", "5180", "80");
const std::string CONF0 = "/tmp/wlan0_wpa_supplicant.conf";

// The psk= line Debian's wpa_passphrase prints for the pair, inside.
std::string wpa_passphrase(const harness::Sandbox &sb, const std::string &ssid, const std::string &pass) {
    const harness::RunResult r = sb.run({"wpa_passphrase", ssid, pass});
    const size_t at = r.out.find("\tpsk=");
    return at == std::string::npos ? "(none) " + r.out + r.err : r.out.substr(at, 69);
}

TEST(Station, HostileNamesAndSecretsStayInTheirFields) {
    harness::Sandbox sb;
    sb.board(DUAL_BAND_AC);
    const std::string ssid = "caf\"e\n}\nnetwork={";
    const std::string pass = "say \"hi\" friend";
    sb.seed(with(STA0, {{"wlan0_ssid", ssid}, {"wlan0_akm", "psk2"}, {"wlan0_wpa_psk", pass},
                        {"wlan0_supplicantext", "# the user's own text\n"}}));
    std::string conf = write_station(sb, "wlan0");
    // The name in hex; the passphrase as the key derived from it.
    EXPECT_EQ(first_missing(conf, {"\tssid=63616622650a7d0a6e6574776f726b3d7b", wpa_passphrase(sb, ssid, pass), "}",
                                   "# the user's own text"}),
              "")
        << conf;
    EXPECT_EQ(conf.find("say"), std::string::npos) << conf;
    EXPECT_EQ(supplicant_verdict(sb, CONF0), "");

    sb.seed({{"wlan0_akm", "peap wpa2"}, {"wlan0_ssid", "plain"}, {"wlan0_peap8021xuser", "bob\"\n}"},
             {"wlan0_peap8021xpasswd", "pw\nnetwork={"}, {"wlan0_peap8021xphase2", "auth=MSCHAPV2\"\nx"}});
    conf = write_station(sb, "wlan0");
    EXPECT_EQ(first_missing(conf, {"\tssid=\"plain\"", "\teap=PEAP", "\tidentity=626f62220a7d",
                                   "\tpassword=70770a6e6574776f726b3d7b", "\tphase2=617574683d4d5343484150563222"
                                                                         "0a78"}),
              "")
        << conf;
    EXPECT_EQ(supplicant_verdict(sb, CONF0), "");
    for (const std::string &line : sb.log_lines()) EXPECT_EQ(line.find("pw"), std::string::npos) << line;
}

TEST(Station, ANameLongerThanEightOhTwoOneOneCarriesIsCut) {
    harness::Sandbox sb;
    sb.board(DUAL_BAND_AC);
    sb.seed(with(STA0, {{"wlan0_ssid", std::string(32, 'n') + "-beyond"}}));
    const std::string conf = write_station(sb, "wlan0");
    EXPECT_EQ(first_missing(conf, {"\tssid=\"" + std::string(32, 'n') + "\""}), "") << conf;
    EXPECT_TRUE(sb.logged("the network name of wlan0 is longer than 32 bytes, cut there"));
}

struct RefusedCase {
    Keys settings;
    std::string logged;
    std::string absent;  // no line starts with it
};

// Each value would make wpa_supplicant refuse the file: it is left out with
// a log line, and the rest of the file still parses.
TEST(Station, ValuesWpaSupplicantWouldRefuseAreLeftOutWithALogLine) {
    const RefusedCase cases[] = {
        {{{"wlan0_akm", "psk2"}, {"wlan0_wpa_psk", "short"}}, "wlan0_wpa_psk is no key wpa_supplicant accepts", "\tpsk"},
        {{{"wlan0_akm", "psk2"}, {"wlan0_wpa_psk", std::string(63, 'a') + "g"}},
         "wlan0_wpa_psk is no key wpa_supplicant accepts", "\tpsk"},
        {{{"wlan0_akm", "psk2"}, {"wlan0_wpa_psk", std::string(65, 'a')}},
         "wlan0_wpa_psk is no key wpa_supplicant accepts", "\tpsk"},
        {{{"wlan0_bssid", "zz:11:22:33:44:55"}}, "wlan0_bssid is no hardware address", "\tbssid"},
        {{{"wlan0_mode", "adhoc"}, {"wlan0_cellid", "02:00:00:00:00:01\n}"}}, "wlan0_cellid is no hardware address",
         "\tbssid"},
        {{{"wlan0_akm", "wep"}, {"wlan0_key1", "012345678"}, {"wlan0_key", "1"}},
         "wlan0_key1 is no WEP key wpa_supplicant accepts", "wep_key0"},
        {{{"wlan0_akm", "wep"}, {"wlan0_key1", "\"abcde\""}, {"wlan0_key", "7"}}, "wlan0_key names no key of 1 to 4",
         "wep_tx_keyidx=6"},
        {{{"wlan0_akm", "psk2"}, {"wlan0_wpa_psk", "long enough"}, {"wlan0_eapol_version", "9"}},
         "wlan0_eapol_version is no EAPOL version", "eapol_version"},
    };
    for (const RefusedCase &c : cases) {
        harness::Sandbox sb;
        sb.board(DUAL_BAND_AC);
        sb.seed(with(STA0, c.settings));
        const std::string conf = write_station(sb, "wlan0", c.settings.contains("wlan0_cellid") ? 1 : 0);
        for (const std::string &line : wifi_test::lines_of(conf)) EXPECT_FALSE(line.starts_with(c.absent)) << line;
        EXPECT_TRUE(sb.logged(c.logged)) << c.logged;
        EXPECT_EQ(supplicant_verdict(sb, CONF0), "") << c.logged;
    }
}

TEST(Station, AnEapMethodWithoutKeyManagementWordIsWpaEnterprise) {
    harness::Sandbox sb;
    sb.board(DUAL_BAND_AC);
    sb.seed(with(STA0, {{"wlan0_akm", "ttls"}, {"wlan0_ttls8021xuser", "u"}, {"wlan0_ttls8021xpasswd", "p"}}));
    const std::string conf = write_station(sb, "wlan0");
    EXPECT_EQ(first_missing(conf, {"\tkey_mgmt=WPA-EAP ", "\teap=TTLS"}), "") << conf;
    EXPECT_EQ(supplicant_verdict(sb, CONF0), "");
}

TEST(Station, SecretsAreOnlyRootsFromTheirCreation) {
    harness::Sandbox sb;
    sb.board(DUAL_BAND_AC);
    sb.sh("mkdir -m 0755 /tmp/wlan0");
    sb.seed(with(STA0, {{"wlan0_akm", "tls peap wpa2"}, {"wlan0_tls8021xca", "CA TEXT\n"},
                        {"wlan0_tls8021xpem", "CLIENT CERT\n"}, {"wlan0_tls8021xprv", "PRIVATE KEY\n"}}));
    write_station(sb, "wlan0");
    EXPECT_EQ(mode_of(sb, CONF0), 0600);
    EXPECT_EQ(mode_of(sb, "/tmp/wlan0"), 0700);
    const std::pair<const char *, const char *> files[] = {
        {"/tmp/wlan0/ca.pem", "CA TEXT\n"}, {"/tmp/wlan0/user.pem", "CLIENT CERT\n"},
        {"/tmp/wlan0/user.prv", "PRIVATE KEY\n"}};
    for (const auto &[path, text] : files) {
        EXPECT_EQ(sb.read(path), text) << path;
        EXPECT_EQ(mode_of(sb, path), 0600) << path;
    }
}

TEST(Station, NamesOutsideTmpAndUnknownKeyManagementWriteNothing) {
    harness::Sandbox sb;
    sb.board(DUAL_BAND_AC);
    sb.seed({{"../etc/x_akm", "psk2"}, {"wlan0_akm", "psk3"}});
    EXPECT_EQ(write_station(sb, "../etc/x"), "(no file)");
    EXPECT_FALSE(sb.exists("/etc/x_wpa_supplicant.conf"));
    EXPECT_TRUE(sb.logged("interface name ../etc/x is not usable, no station written"));
    EXPECT_EQ(write_station(sb, "wlan0"), "(no file)");
}

TEST(Station, KeyManagementAndOldCipherWordsAreStoredAsSwitches) {
    harness::Sandbox sb;
    sb.board(DUAL_BAND_AC);
    sb.seed(with(STA0, {{"wlan0_akm", "psk psk2"}, {"wlan0_wpa_psk", "long enough"}, {"wlan0_crypto", "tkip+aes"}}));
    write_station(sb, "wlan0");
    for (const char *key : {"wlan0_psk", "wlan0_psk2", "wlan0_ccmp", "wlan0_tkip"}) EXPECT_EQ(sb.setting(key), "1") << key;
}

// The legacy driver: `service supplicant main IF [SSID]` writes the file and
// starts wpa_supplicant with the legacy wireless extensions driver.
struct LegacyCase {
    const char *name;
    Keys settings;
    std::vector<std::string> args;           // after "main"
    std::vector<std::string> supplicant;     // its recorded argument vector, empty: not started
    std::vector<std::vector<std::string>> iwpriv;
    std::vector<std::string> lines;
};

const Keys LEGACY_BOARD = {{"radios", "1"}, {"radio0_driver", "legacy"}, {"radio0_bands", "2g"}};
const std::vector<std::string> STARTED = {"-P", "/var/run/wlan0_wpa_supplicant.pid"};
std::vector<std::string> started(std::vector<std::string> more) {
    std::vector<std::string> all = STARTED;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

TEST(Station, LegacyStationsWriteTheirFileAndStartWpaSupplicant) {
    const Keys base = {{"wlan0_ssid", "uplink"}, {"lan_ifname", "br0"}, {"bridgesif", "br1>wlan0>100"}};
    const LegacyCase cases[] = {
        {"personal WDS station, bridged, debug 2, another network",
         {{"wlan0_mode", "wdssta"}, {"wlan0_bridged", "1"}, {"wlan0_wpa_debug", "2"}, {"wlan0_akm", "psk2"},
          {"wlan0_wpa_psk", "legacy-secret"}, {"wlan0_crypto", "aes"}},
         {"wlan0", "other-net"},
         started({"-b", "br1", "-Bdds", "-Dwext", "-iwlan0", "-c", CONF0}),
         {},
         {"ctrl_interface=/var/run/wpa_supplicant", "ap_scan=1", "fast_reauth=1", "eapol_version=1", "network={",
          "\tssid=\"other-net\"", "\tscan_ssid=1", "\tkey_mgmt=WPA-PSK ", "\tpairwise=CCMP", "\tgroup=CCMP TKIP",
          "\tproto=RSN", "\tpsk=\"legacy-secret\"", "}"}},
        {"enterprise mesh station joins the LAN bridge",
         {{"wlan0_mode", "mesh"}, {"wlan0_bridged", "1"}, {"wlan0_akm", "peap wpa2"}, {"wlan0_shortgi", "0"},
          {"wlan0_peap8021xuser", "alice"}, {"wlan0_peap8021xpasswd", "secret"}},
         {"wlan0"},
         started({"-b", "br0", "-B", "-Dwext", "-iwlan0", "-c", CONF0}),
         {{"wlan0", "hostroaming", "2"}},
         {"ctrl_interface=/var/run/wpa_supplicant", "ap_scan=1", "network={", "\tssid=\"uplink\"", "\tscan_ssid=1",
          "\tkey_mgmt=WPA-EAP ", "\teap=PEAP", "\tidentity=\"alice\"", "\tpassword=\"secret\"", "}"}},
        {"WEP station, not bridged",
         {{"wlan0_mode", "sta"}, {"wlan0_bridged", "1"}, {"wlan0_akm", "wep"}, {"wlan0_key1", "0123456789"},
          {"wlan0_key", "1"}},
         {"wlan0"},
         started({"-B", "-Dwext", "-iwlan0", "-c", CONF0}),
         {},
         {"ctrl_interface=/var/run/wpa_supplicant", "ap_scan=1", "network={", "\tssid=\"uplink\"", "\tscan_ssid=1",
          "\tkey_mgmt=NONE", "auth_alg=OPEN", "wep_key0=0123456789", "wep_tx_keyidx=0", "}"}},
        {"unknown key management starts nothing", {{"wlan0_akm", "owe"}}, {"wlan0"}, {}, {}, {}},
    };
    for (const LegacyCase &c : cases) {
        harness::Sandbox sb;
        sb.board(LEGACY_BOARD);
        sb.shim("wpa_supplicant");
        sb.shim("iwpriv");
        sb.seed(with(base, c.settings));
        std::vector<std::string> argv = {"service", "supplicant", "main"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const harness::RunResult r = sb.run(argv);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        const auto calls = sb.calls("wpa_supplicant");
        if (c.supplicant.empty()) {
            EXPECT_TRUE(calls.empty()) << c.name;
            EXPECT_FALSE(sb.exists(CONF0)) << c.name;
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0], c.supplicant) << c.name;
        EXPECT_EQ(sb.calls("iwpriv"), c.iwpriv) << c.name;
        const std::string conf = sb.read(CONF0).value_or("");
        EXPECT_EQ(first_missing(conf, c.lines), "") << c.name << "\n" << conf;
        EXPECT_EQ(conf.find("disable_"), std::string::npos) << c.name << ": no mac80211 lines\n" << conf;
        EXPECT_EQ(mode_of(sb, CONF0), 0600) << c.name;
        EXPECT_EQ(supplicant_verdict(sb, CONF0), "") << c.name;
    }
}

TEST(Station, SupplicantCommandWithoutInterfaceSaysHowToCallIt) {
    harness::Sandbox sb;
    const harness::RunResult r = sb.run({"service", "supplicant", "main"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "usage: supplicant IF [SSID]\n");
}

}  // namespace
