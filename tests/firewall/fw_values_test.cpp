// The per-entry checks of the forward loops have loops of their own: they
// must accept exactly what the platform's checks accept.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "firewall/fw_values.h"
#include "platform/utils/ipv4.h"

namespace {

// Short strings over digits and dots, and the edge cases by hand.
std::vector<std::string> candidates(const char *alphabet) {
    std::vector<std::string> out = {"", "0.0.0.0", "255.255.255.255", "256.1.1.1", "1.2.3", "1.2.3.4.",
                                    "1.2.3.4.5", "01.002.3.4", "1.2.3.0004", "1..2.3", ".1.2.3", "65535",
                                    "65536", "0", "00080", "0000000080", "00000000080", "99999999999"};
    std::mt19937 rng(7);
    std::string chars = alphabet;
    for (int i = 0; i < 20000; ++i) {
        std::string s(rng() % 16, ' ');
        for (char &c : s) c = chars[rng() % chars.size()];
        out.push_back(s);
    }
    return out;
}

TEST(FwValues, AddressCheckAgreesWithThePlatform) {
    for (const std::string &s : candidates("0123456789.....12"))
        EXPECT_EQ(fw_is_ipaddr(s), sv_valid_ipaddr(s)) << '"' << s << '"';
}

TEST(FwValues, PortChecksAgreeWithThePlatform) {
    for (const std::string &s : candidates("0123456789x")) {
        EXPECT_EQ(fw_is_port(s), sv_valid_range(s, 1, 65535)) << '"' << s << '"';
        bool pair = sv_valid_range(s, 1, 65535) && sv_valid_range("100", 1, 65535) && std::stol(s) <= 100;
        EXPECT_EQ(fw_is_port_pair(s, "100"), pair) << '"' << s << '"';
    }
}

// Fields as getentrybyidx splits them: empty ones kept, the last one ends at
// the next separator, an entry too long for the copy is refused.
TEST(FwValues, SplitFields) {
    EntryFields f;
    ASSERT_TRUE(fw_split_fields("web>on>>8080", 7, f));
    ASSERT_EQ(f.count, 4u);
    EXPECT_STREQ(f[0], "web");
    EXPECT_STREQ(f[2], "");
    EXPECT_STREQ(f[3], "8080");
    ASSERT_TRUE(fw_split_fields("a>b>c>d", 2, f));
    ASSERT_EQ(f.count, 2u);
    EXPECT_STREQ(f[1], "b");
    EXPECT_FALSE(fw_split_fields(std::string(300, 'x'), 7, f));
}

}  // namespace
