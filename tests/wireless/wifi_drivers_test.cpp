// `service wifi_drivers start`: the chips on the PCI bus (a RAM file system
// over the sandbox's /sys/bus/pci/devices), the modules loaded for them in
// order; and the PHY count that tells whether a driver made radios.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "wireless/wifi_drivers.h"

namespace {

using harness::Sandbox;
using Lines = std::vector<std::string>;

// prepare() writes an empty .ko file for each of these names, which is enough because insmod is
// replaced by a recording shim.
constexpr const char *MODULES[] = {
    "ath_hal", "ath_pci", "ath_ahb", "xxhash", "zstd_common", "zstd_compress", "zstd_decompress", "lzo_compress",
    "lzo_decompress", "lz4_compress", "lz4_decompress", "lzma_compress", "lzma_decompress", "compat",
    "compat_firmware_class", "cfg80211", "mac80211", "ath", "ath9k", "ath9k_htc", "thermal_sys", "hwmon", "ath11k",
    "qrtr", "mhi", "qrtr-mhi", "ath11k_pci"};

// The order is part of the expectation: the tests compare whole vectors, so zstd_common coming
// after zstd_compress would fail them.
const Lines COMPRESSION = {"xxhash", "zstd_common", "zstd_compress", "zstd_decompress", "lzo_compress",
                           "lzo_decompress", "lz4_compress", "lz4_decompress", "lzma_compress", "lzma_decompress"};
const Lines ATH11K = {"thermal_sys", "hwmon", "ath11k", "qrtr", "mhi", "qrtr-mhi", "ath11k_pci"};

// Module folders are named after the running kernel's release, so the path is asked from uname
// instead of being fixed.
std::string module_tree() {
    utsname u{};
    uname(&u);
    return std::string("/lib/modules/") + u.release + "/kernel/drivers/net/wireless";
}

// A board with a radio (so nothing waits for one), the module files, the
// module tools recording, and PCI devices by slot address.
void prepare(const Sandbox &sb, const std::map<std::string, std::string> &devices,
             const std::map<std::string, std::string> &settings, int insmod_status = 0) {
    sb.board({{"radios", "1"}});
    sb.seed(settings);
    for (const char *m : MODULES) sb.write(module_tree() + "/" + m + ".ko", "");
    // The one status applies to every insmod call; a test cannot make a single module fail through
    // this parameter.
    sb.shim("insmod", harness::Shim{.status = insmod_status});
    sb.shim("rmmod");
    // The commands are joined with && so that a failed mount or mkdir shows in the final status. A
    // device is a folder holding a file named device with its id.
    std::string script = "mount -t tmpfs none /sys/bus/pci/devices";
    for (const auto &[slot, id] : devices)
        script += " && mkdir /sys/bus/pci/devices/0000:00:" + slot + " && echo " + id +
                  " > /sys/bus/pci/devices/0000:00:" + slot + "/device";
    harness::RunResult r = sb.sh(script);
    // ASSERT_EQ returns from the enclosing function and so needs one that returns void, as
    // prepare() and start() do.
    ASSERT_EQ(r.status, 0) << r.err;
}

// Each insmod call as "NAME [PARAMETERS]" (a module file by its name).
Lines loaded(const Sandbox &sb) {
    Lines out;
    const std::string tree = module_tree() + "/";
    for (const auto &call : sb.calls("insmod")) {
        std::string l;
        for (std::string word : call) {
            // Cuts the folder in front and the three characters of ".ko" behind, so the path of
            // ath9k.ko becomes "ath9k"; parameters such as overdrive=3 lack the prefix and pass
            // unchanged.
            if (word.rfind(tree, 0) == 0) word = word.substr(tree.size(), word.size() - tree.size() - 3);
            l += (l.empty() ? "" : " ") + word;
        }
        out.push_back(l);
    }
    return out;
}

Lines concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

void start(const Sandbox &sb) {
    harness::RunResult r = sb.run({"service", "wifi_drivers", "start"});
    ASSERT_EQ(r.status, 0) << r.err;
}

TEST(WifiDrivers, BothChipFamiliesLoadTheirDriversInOrder) {
    Sandbox sb;
    // The device with id 0x1237 calls for no driver of its own: alone, in the table below, it
    // leaves just the ath11k set, which is loaded there without a matching chip.
    prepare(sb, {{"03.0", "0x0029"}, {"0b.0", "0x0013"}, {"01.0", "0x1237"}},
            {{"rate_control", "sample"}, {"power_overdrive", "3"}});
    start(sb);
    EXPECT_EQ(loaded(sb), concat({{"ath_hal", "ath_pci ratectl=sample", "ath_ahb ratectl=sample"},
                                  COMPRESSION,
                                  {"compat", "compat_firmware_class", "cfg80211", "mac80211", "ath",
                                   "ath9k overdrive=3", "ath9k_htc"},
                                  ATH11K}));
    EXPECT_TRUE(sb.logged("sysinit: load ATH 802.11 a/b/g Driver"));
    EXPECT_TRUE(sb.logged("sysinit: load ATH9K 802.11n Driver"));
}

TEST(WifiDrivers, SettingsChooseWhatIsLoaded) {
    // The rate control setting is cut at its first blank, so "minstrel debug=1" cannot slip a
    // second parameter to the module. Suppressing ath9k still loads the stack up to ath, and
    // suppressing ath11k still loads thermal_sys and hwmon.
    const struct {
        const char *name;
        std::map<std::string, std::string> devices, settings;
        Lines loaded;
    } cases[] = {
        {"no_wireless_chip", {{"00.0", "0x1237"}}, {}, ATH11K},
        {"legacy_without_rate_control", {{"0f.0", "0xff1a"}}, {}, concat({{"ath_hal", "ath_pci", "ath_ahb"}, ATH11K})},
        {"rate_control_that_is_no_word",
         {{"0f.0", "0x001b"}},
         {{"rate_control", "minstrel debug=1"}},
         concat({{"ath_hal", "ath_pci ratectl=minstrel", "ath_ahb ratectl=minstrel"}, ATH11K})},
        {"ath9k_and_ath11k_suppressed",
         {{"0a.0", "0xabcd"}},
         {{"no_ath9k", "1"}, {"noath11k", "1"}},
         concat({COMPRESSION, {"compat", "compat_firmware_class", "cfg80211", "mac80211", "ath"}, {"thermal_sys", "hwmon"}})},
    };
    // A fresh sandbox per case keeps settings, devices and recorded calls from carrying over.
    for (const auto &c : cases) {
        Sandbox sb;
        prepare(sb, c.devices, c.settings);
        start(sb);
        EXPECT_EQ(loaded(sb), c.loaded) << c.name;
    }
}

TEST(WifiDrivers, NothingLoadsAfterTheCompatibilityLayerFails) {
    Sandbox sb;
    // Status 1 fails the compression modules as well. The expected list shows that those failures
    // are passed over, while the one of compat ends the loading, the ath11k set included.
    prepare(sb, {{"02.0", "0x002a"}}, {}, 1);
    start(sb);
    EXPECT_EQ(loaded(sb), concat({COMPRESSION, {"compat"}}));
}

// --- the PHY count, on index files in a folder of the test's own ---

class PhyIndexFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/phy-index-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void phy(int n, const std::string &index) {
        std::filesystem::create_directories(dir_ + "/phy" + std::to_string(n));
        // The temporary stream closes at the end of the statement, so the index is on disk before
        // the next count. Calling this again for the same n replaces the old index.
        std::ofstream(dir_ + "/phy" + std::to_string(n) + "/index") << index << "\n";
    }
    // A printf pattern: the %d takes the PHY number, so the count runs over the test's folder.
    std::string format() const { return dir_ + "/phy%d/index"; }

    std::string dir_;
};

TEST_F(PhyIndexFiles, ALoadCountsWhenItAddsPhys) {
    // The same PhyCount goes through all the calls, because a load counts only against the largest
    // number seen before: 0 to 2 and 2 to 3 count, 2 to 2 does not.
    PhyCount count;
    EXPECT_EQ(detect_new_phys(count, format().c_str()), 0) << "no PHY at all";
    phy(0, "0");
    phy(1, "1");
    EXPECT_EQ(detect_new_phys(count, format().c_str()), 1);
    EXPECT_EQ(count.largest, 2);
    EXPECT_EQ(detect_new_phys(count, format().c_str()), 0) << "the same PHYs again";
    phy(2, "2");
    EXPECT_EQ(detect_new_phys(count, format().c_str()), 1);
    EXPECT_EQ(count.largest, 3);
    EXPECT_EQ(count.loads_with_phys, 2);
}

TEST_F(PhyIndexFiles, CountingStopsAtAGapOrAForeignIndex) {
    PhyCount count;
    phy(0, "0");
    // With phy1 absent, phy2 is not reached and the count stays at 1. Writing 7 into phy1 then
    // closes the gap in name only: the index differs from the folder's number, so counting stops
    // there again.
    phy(2, "2");
    EXPECT_EQ(detect_new_phys(count, format().c_str()), 1);
    EXPECT_EQ(count.largest, 1);
    phy(1, "7");
    EXPECT_EQ(detect_new_phys(count, format().c_str()), 0);
    EXPECT_EQ(count.largest, 1);
}

}  // namespace
