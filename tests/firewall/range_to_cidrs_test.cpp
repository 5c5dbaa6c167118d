// range_to_cidrs: the minimal CIDR cover of an address range, against a
// brute-force cover on random ranges.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "firewall/firewall.h"

namespace {

std::string dotted(uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) +
           "." + std::to_string(a & 255);
}

// The cover by brute force: from the first address on, always the largest
// block that starts there and does not pass the last address. It is the
// minimal cover, in address order.
std::string brute_force_cover(uint32_t s, uint32_t e) {
    std::string out;
    uint64_t at = s;
    while (at <= e) {
        int len = 32;
        while (len > 0) {
            uint64_t size = uint64_t{1} << (32 - (len - 1));
            if (at % size != 0 || at + size - 1 > e) break;
            --len;
        }
        out += dotted(static_cast<uint32_t>(at)) + "/" + std::to_string(len) + " ";
        at += uint64_t{1} << (32 - len);
    }
    return out;
}

TEST(RangeToCidrs, Examples) {
    struct Case {
        const char *first, *last, *blocks;
    } cases[] = {
        {"192.168.1.10", "192.168.1.20", "192.168.1.10/31 192.168.1.12/30 192.168.1.16/30 192.168.1.20/32 "},
        {"192.168.1.0", "192.168.1.255", "192.168.1.0/24 "},
        {"192.168.1.7", "192.168.1.7", "192.168.1.7/32 "},
        {"10.0.0.4", "10.0.0.5", "10.0.0.4/31 "},
        {"0.0.0.0", "255.255.255.255", "0.0.0.0/0 "},
        {"10.0.0.255", "10.0.1.0", "10.0.0.255/32 10.0.1.0/32 "},
        {"192.168.1.20", "192.168.1.10", ""},  // reversed
        {"192.168.1.300", "192.168.1.10", ""},  // not an address
    };
    for (const Case &c : cases) EXPECT_EQ(range_to_cidrs(c.first, c.last), c.blocks) << c.first << " - " << c.last;
}

TEST(RangeToCidrs, MinimalCoverOnRandomRanges) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<uint32_t> any;
    for (int i = 0; i < 20000; ++i) {
        uint32_t s = any(rng);
        // Short, medium and long ranges alike.
        uint32_t span = any(rng) >> (std::uniform_int_distribution<int>(0, 31)(rng));
        uint32_t e = s + span < s ? 0xffffffffu : s + span;
        ASSERT_EQ(range_to_cidrs(dotted(s).c_str(), dotted(e).c_str()), brute_force_cover(s, e))
            << dotted(s) << " - " << dotted(e);
    }
}

}  // namespace
