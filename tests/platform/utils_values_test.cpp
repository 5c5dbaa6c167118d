// Small value readers of the platform: a number from a formatted sysfs path,
// the broadcast address of an address and mask.
#include <gtest/gtest.h>

#include <string>

#include "platform/utils/ipv4.h"
#include "platform/wireless/sysfs_value.h"
#include "tests/platform/utils_test_support.h"

using utils_test::spit;
using utils_test::TempDir;

namespace {

TEST(UtilsValues, GetValueFromPathReadsOneNumber) {
    TempDir tmp;
    spit(tmp / "phy0", "0\n");
    spit(tmp / "phy1", "1f\n");
    spit(tmp / "phy2", "none\n");
    // The path format keeps its %d, which getValueFromPath fills with the number passed as second
    // argument: 1 opens phy1.
    const std::string fmt = tmp.path() + "/phy%d";
    int value = -7;
    EXPECT_EQ(getValueFromPath(fmt.c_str(), 0, "%d", &value), 0);
    EXPECT_EQ(value, 0);
    // The caller's conversion decides how the text is read: "1f" under %x is 31.
    EXPECT_EQ(getValueFromPath(fmt.c_str(), 1, "%x", &value), 0);
    EXPECT_EQ(value, 0x1f);
    // A value no file holds is put back before the failing reads, so the last check proves that
    // neither of them wrote to it.
    value = -7;
    EXPECT_EQ(getValueFromPath(fmt.c_str(), 2, "%d", &value), -1) << "no number in the file";
    EXPECT_EQ(getValueFromPath(fmt.c_str(), 3, "%d", &value), -1) << "no such file";
    EXPECT_EQ(value, -7);
}

TEST(UtilsValues, BroadcastOfAddressAndMask) {
    const struct {
        const char *ip, *mask, *after;
        bool ok;
    } cases[] = {
        {"192.168.1.7", "255.255.255.0", "192.168.1.255", true},
        {"10.1.2.3", "255.255.0.0", "10.1.255.255", true},
        {"172.16.5.9", "255.255.255.252", "172.16.5.11", true},
        {"10.0.0.1", "255.0.255.0", "10.0.0.1", false},  // no contiguous mask
        {"10.0.0", "255.255.255.0", "10.0.0", false},
    };
    for (const auto &c : cases) {
        // get_broadcast overwrites its first argument, hence a copy for each case.
        std::string ip = c.ip;
        EXPECT_EQ(get_broadcast(ip, c.mask), c.ok) << c.ip << "/" << c.mask;
        EXPECT_EQ(ip, c.after) << c.ip << "/" << c.mask;
    }
}

}  // namespace
