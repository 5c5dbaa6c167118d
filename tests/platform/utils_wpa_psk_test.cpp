// The WPA key of a passphrase: the standard's test vectors, and Debian's
// wpa_passphrase for names and passphrases with quotes, line breaks and
// bytes beyond ASCII.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utils/wpa_psk.h"
#include "tests/harness/host_command.h"

namespace {

struct PskCase {
    std::string passphrase;
    std::string ssid;
};

// The psk= line Debian's wpa_passphrase prints for the pair.
std::string wpa_passphrase(const PskCase &c) {
    const harness::RunResult r = harness::run_host({"/usr/bin/wpa_passphrase", c.ssid, c.passphrase});
    const size_t at = r.out.find("\tpsk=");
    return at == std::string::npos ? "wpa_passphrase said: " + r.out + r.err : r.out.substr(at + 5, 64);
}

TEST(WpaPsk, MatchesTheStandardsVectors) {
    EXPECT_EQ(wpa_psk_hex("password", "IEEE"), "f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e");
    EXPECT_EQ(wpa_psk_hex("ThisIsAPassword", "ThisIsASSID"),
              "0dc0d6eb90555ed6419756b9a15ec3e3209b63df707dd508d14581f8982721af");
}

TEST(WpaPsk, MatchesWpaPassphraseForAwkwardTexts) {
    const PskCase cases[] = {
        {"say \"hi\" friend", "caf\"e\nx"},
        {"caf\xc3\xa9-1234", "x"},
        {std::string(63, 'z'), std::string(32, 'S')},
        {"12345678", ""},
        {"back\\slash {}=;#", "net work"},
    };
    for (const PskCase &c : cases) EXPECT_EQ(wpa_psk_hex(c.passphrase, c.ssid), wpa_passphrase(c)) << c.passphrase;
}

}  // namespace
