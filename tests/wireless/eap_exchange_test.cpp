// The generated 802.1X configurations against each other: the station's
// wpa_supplicant file and the access point's hostapd file, both with the
// wired driver over a veth pair, the access point asking a RADIUS server
// (hostapd's integrated EAP server). The EAP method lines are proven by a
// real exchange: the right password (or key password) is accepted, a wrong
// one refused.
//
// The wired drivers do 802.1X without the WPA handshake and without radio,
// so the test rewrites exactly these lines, each once, and keeps every other
// line (every EAP method line among them) as generated:
//   access point  "driver=nl80211"      -> "driver=wired"  (no radio here)
//                 "interface=wlan1"     -> "interface=veth-ap"
//                 and the items Debian's hostapd lacks (hostapd_oracle.h)
//   station       "ap_scan=1"           -> "ap_scan=0"  (no scan on a wire)
//                 "\tkey_mgmt=WPA-EAP " -> "\tkey_mgmt=IEEE8021X"  (no WPA handshake)
// The station's driver and interface are wpa_supplicant's arguments
// ("-D wired -i veth-sta"). The RADIUS server's files are the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/wireless/hostapd_oracle.h"
#include "tests/wireless/station_support.h"
#include "tests/wireless/supplicant_oracle.h"
#include "tests/wireless/wifi_test_support.h"

namespace {

using wifi_test::Keys;
using wifi_test::with;

constexpr const char *DIR = "/tmp/e2e";
constexpr const char *PASSWORD_HEX = "7474226c732070c3a47373";  // tt"ls päss: written in hex

// A test authority, the RADIUS server's certificate and the station's, its
// key under the password "key-pass". (The sandbox's /etc has no OpenSSL
// configuration; the command line says everything.)
constexpr const char *MAKE_CERTIFICATES = R"(set -e
cd /tmp/e2e
export OPENSSL_CONF=/dev/null
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
openssl req -x509 $ec -nodes -keyout ca.key -out ca.pem -days 3650 -subj /CN=test-ca
openssl req $ec -nodes -keyout server.key -out server.csr -subj /CN=radius
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 3650
openssl req $ec -keyout client.key -passout pass:key-pass -out client.csr -subj /CN=device-7
openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out client.pem -days 3650
)";

constexpr const char *RADIUS_CONF = R"(driver=none
interface=radius0
logger_stdout=-1
logger_stdout_level=1
radius_server_clients=/tmp/e2e/clients
radius_server_auth_port=1812
eap_server=1
eap_user_file=/tmp/e2e/eap_users
ca_cert=/tmp/e2e/ca.pem
server_cert=/tmp/e2e/server.pem
private_key=/tmp/e2e/server.key
)";

const std::string EAP_USERS = std::string("\"alice\" PEAP\n\"anonymous\" TTLS\n\"bob\" TTLS\n\"device-7\" TLS\n") +
                              "\"alice\" MSCHAPV2 \"se cret\" [2]\n\"bob\" TTLS-PAP " + PASSWORD_HEX + " [2]\n";

// The access point: WPA2-Enterprise on the 2.4 GHz radio, asking the RADIUS
// server on this host.
Keys access_point_settings() {
    return with(wifi_test::access_point("wlan1", "ng-only", "2437", "20"),
                {{"wlan1_bridged", "0"}, {"wlan1_ssid", "uplink"}, {"wlan1_akm", "wpa2"}, {"wlan1_ccmp", "1"},
                 {"wlan1_radius_ipaddr", "127.0.0.1"}, {"wlan1_radius_port", "1812"},
                 {"wlan1_radius_key", "radius-secret"}, {"wlan1_local_ip", "127.0.0.1"}});
}

struct Rewrite {
    const char *from;
    const char *to;
};

constexpr Rewrite AP_REWRITES[] = {{"driver=nl80211", "driver=wired"}, {"interface=wlan1", "interface=veth-ap"}};
constexpr Rewrite STATION_REWRITES[] = {{"ap_scan=1", "ap_scan=0"}, {"\tkey_mgmt=WPA-EAP ", "\tkey_mgmt=IEEE8021X"}};

// text with each rewrite applied to exactly one whole line.
template <size_t N>
std::string rewritten(const std::string &text, const Rewrite (&rewrites)[N]) {
    std::string out;
    int applied[N] = {};
    for (const std::string &line : wifi_test::lines_of(text)) {
        std::string kept = line;
        for (size_t i = 0; i < N; ++i)
            if (line == rewrites[i].from) kept = rewrites[i].to, ++applied[i];
        out += kept + "\n";
    }
    for (size_t i = 0; i < N; ++i) EXPECT_EQ(applied[i], 1) << rewrites[i].from << "\n" << text;
    return out;
}

struct ExchangeCase {
    const char *name;
    Keys station;     // the method's settings of wlan0
    bool accepted;
};

class EapExchange : public ::testing::TestWithParam<ExchangeCase> {};
void PrintTo(const ExchangeCase &c, std::ostream *os) { *os << c.name; }

// The log file's text, or "" while there is none.
std::string log_of(const harness::Sandbox &sb, const std::string &name) {
    return sb.read(std::string(DIR) + "/" + name + ".log").value_or("");
}

void start_daemon(const harness::Sandbox &sb, const std::string &name, const std::string &command,
                  const std::string &ready) {
    sb.spawn({"sh", "-c", "exec " + command + " > /tmp/e2e/" + name + ".log 2>&1"});
    ASSERT_TRUE(harness::Sandbox::wait_until([&] { return log_of(sb, name).find(ready) != std::string::npos; }, 15))
        << name << " did not start:\n" << log_of(sb, name);
}

TEST_P(EapExchange, TheGeneratedMethodLinesAuthenticateOnlyTheRightSecret) {
    const ExchangeCase &c = GetParam();
    harness::Sandbox sb;
    sb.board(wifi_test::DUAL_BAND_AC);
    sb.sh(std::string("mkdir -p ") + DIR);
    const harness::RunResult made = sb.sh(MAKE_CERTIFICATES);
    ASSERT_EQ(made.status, 0) << made.err;
    Keys settings = with(access_point_settings(), wifi_test::station("wlan0", "sta", "ng-only", "2437", "20"));
    settings["wlan0_ssid"] = "uplink";
    for (const auto &[key, value] : c.station) {
        // "@file" stands for a file the certificate step made.
        settings[key] = value.starts_with("@") ? sb.read(std::string(DIR) + "/" + value.substr(1)).value_or("") : value;
    }
    sb.seed(settings);
    ASSERT_EQ(sb.run({wifi_test::TOOL, "hostapd_conf", "wlan1", "1", "0"}).status, 0);
    const std::string conf = wifi_test::write_station(sb, "wlan0");

    const std::string ap = rewritten(wifi_test::without_dropped(sb.read("/tmp/wlan1_hostap.conf").value_or("")),
                                     AP_REWRITES);
    sb.write("/tmp/e2e/ap.conf", ap, 0600);
    sb.write("/tmp/e2e/station.conf", rewritten(wifi_test::supplicant_without_dropped(conf), STATION_REWRITES), 0600);
    sb.write("/tmp/e2e/radius.conf", RADIUS_CONF, 0600);
    sb.write("/tmp/e2e/clients", "127.0.0.1/32 radius-secret\n", 0600);
    sb.write("/tmp/e2e/eap_users", EAP_USERS, 0600);
    const harness::RunResult link = sb.sh(
        "ip link set lo up && ip link add veth-ap type veth peer name veth-sta && "
        "ip link set veth-ap up && ip link set veth-sta up");
    ASSERT_EQ(link.status, 0) << link.err;

    start_daemon(sb, "radius", "hostapd /tmp/e2e/radius.conf", "AP-ENABLED");
    start_daemon(sb, "ap", "hostapd /tmp/e2e/ap.conf", "AP-ENABLED");
    start_daemon(sb, "station", "wpa_supplicant -D wired -i veth-sta -c /tmp/e2e/station.conf", "veth-sta");

    // The access point's word on the port, at the log level its file sets.
    const std::string verdict_accepted = "CTRL-EVENT-EAP-SUCCESS2", verdict_refused = "CTRL-EVENT-EAP-FAILURE2";
    const bool decided = harness::Sandbox::wait_until(
        [&] {
            const std::string said = log_of(sb, "ap");
            return said.find(verdict_accepted) != std::string::npos || said.find(verdict_refused) != std::string::npos;
        },
        20);
    const std::string seen = "--- access point ---\n" + log_of(sb, "ap") + "--- station ---\n" + log_of(sb, "station") +
                             "--- radius ---\n" + log_of(sb, "radius") + "--- station file ---\n" + conf;
    ASSERT_TRUE(decided) << seen;
    EXPECT_EQ(log_of(sb, "ap").find(verdict_accepted) != std::string::npos, c.accepted) << seen;
    EXPECT_EQ(log_of(sb, "station").find("CTRL-EVENT-EAP-SUCCESS") != std::string::npos, c.accepted) << seen;
}

const ExchangeCase CASES[] = {
    {"peap_right_password",
     {{"wlan0_akm", "peap wpa2"}, {"wlan0_peap8021xuser", "alice"}, {"wlan0_peap8021xpasswd", "se cret"},
      {"wlan0_peap8021xca", "@ca.pem"}, {"wlan0_peap8021xphase2", "auth=MSCHAPV2"}},
     true},
    {"peap_wrong_password",
     {{"wlan0_akm", "peap wpa2"}, {"wlan0_peap8021xuser", "alice"}, {"wlan0_peap8021xpasswd", "se cret!"},
      {"wlan0_peap8021xca", "@ca.pem"}, {"wlan0_peap8021xphase2", "auth=MSCHAPV2"}},
     false},
    {"ttls_right_password_in_hex",
     {{"wlan0_akm", "ttls wpa2"}, {"wlan0_ttls8021xuser", "bob"}, {"wlan0_ttls8021xpasswd", "tt\"ls p\xc3\xa4ss"},
      {"wlan0_ttls8021xca", "@ca.pem"}, {"wlan0_ttls8021xphase2", "auth=PAP"},
      {"wlan0_ttls8021xanon", "anonymous"}},
     true},
    {"ttls_wrong_password",
     {{"wlan0_akm", "ttls wpa2"}, {"wlan0_ttls8021xuser", "bob"}, {"wlan0_ttls8021xpasswd", "tt\"ls pass"},
      {"wlan0_ttls8021xca", "@ca.pem"}, {"wlan0_ttls8021xphase2", "auth=PAP"}},
     false},
    {"tls_right_key_password",
     {{"wlan0_akm", "tls wpa2"}, {"wlan0_tls8021xuser", "device-7"}, {"wlan0_tls8021xpasswd", "key-pass"},
      {"wlan0_tls8021xca", "@ca.pem"}, {"wlan0_tls8021xpem", "@client.pem"}, {"wlan0_tls8021xprv", "@client.key"}},
     true},
    {"tls_wrong_key_password",
     {{"wlan0_akm", "tls wpa2"}, {"wlan0_tls8021xuser", "device-7"}, {"wlan0_tls8021xpasswd", "not-the-key-pass"},
      {"wlan0_tls8021xca", "@ca.pem"}, {"wlan0_tls8021xpem", "@client.pem"}, {"wlan0_tls8021xprv", "@client.key"}},
     false},
};

INSTANTIATE_TEST_SUITE_P(Methods, EapExchange, ::testing::ValuesIn(CASES),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
