// Reading nl80211's split wiphy dump, on messages built here the way the
// kernel lays them out (this machine's kernel has no wireless stack).
#include <gtest/gtest.h>
#include <linux/nl80211.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>

#include <functional>

#include "platform/wireless/channels.h"
#include "platform/wireless/nl80211_wiphy.h"

namespace {

using wireless_internal::RadioInfo;

// One message of the dump for PHY 0: fill adds its attributes; the message is
// parsed back and read into r.
void read_part(RadioInfo &r, const std::function<void(nl_msg *)> &fill) {
    // The ASSERT macros return from the function they stand in, which must be void, so the result
    // goes out through r. A failure here ends this helper but not the calling test.
    nl_msg *msg = nlmsg_alloc();
    ASSERT_NE(msg, nullptr);
    ASSERT_NE(genlmsg_put(msg, 0, 0, 0x1c, 0, 0, NL80211_CMD_NEW_WIPHY, 0), nullptr);
    nla_put_u32(msg, NL80211_ATTR_WIPHY, 0);
    fill(msg);
    auto *gnlh = static_cast<genlmsghdr *>(nlmsg_data(nlmsg_hdr(msg)));
    nlattr *tb[NL80211_ATTR_MAX + 1];
    // nla_parse sorts the attributes into tb by type, leaving null where one is absent. The
    // entries point into msg, so the message may be freed only after read_wiphy_part has run.
    ASSERT_EQ(nla_parse(tb, NL80211_ATTR_MAX, genlmsg_attrdata(gnlh, 0), genlmsg_attrlen(gnlh, 0), nullptr), 0);
    read_wiphy_part(r, tb);
    nlmsg_free(msg);
}

struct Freq {
    uint32_t mhz;
    int flag;  // a NL80211_FREQUENCY_ATTR_* flag, or 0
};

// Builds the nesting bands, band, frequency list, entry. The caps callback runs while the band is
// open, so its attributes become siblings of the frequency list. Nests are closed from the inside
// out, because each nla_nest_end sets the length of its container from what has been written so
// far.
void put_band(nl_msg *msg, int band, const std::function<void(nl_msg *)> &caps, std::initializer_list<Freq> freqs) {
    nlattr *bands = nla_nest_start(msg, NL80211_ATTR_WIPHY_BANDS);
    nlattr *b = nla_nest_start(msg, band);
    caps(msg);
    nlattr *list = nla_nest_start(msg, NL80211_BAND_ATTR_FREQS);
    int i = 0;
    for (const Freq &f : freqs) {
        // The type of an entry is just its running index from 0; the frequency is an attribute
        // inside it.
        nlattr *entry = nla_nest_start(msg, i++);
        nla_put_u32(msg, NL80211_FREQUENCY_ATTR_FREQ, f.mhz);
        // A flag attribute has no value and counts by being present, so for 0 nothing may be
        // written.
        if (f.flag) nla_put_flag(msg, f.flag);
        nla_nest_end(msg, entry);
    }
    nla_nest_end(msg, list);
    nla_nest_end(msg, b);
    nla_nest_end(msg, bands);
}

// Three messages are read into the same RadioInfo, which must keep what earlier parts gave: the
// bands come from the first two, antennas and features from the third.
TEST(WirelessNl80211, SplitDumpPartsAddUpToOneRadio) {
    RadioInfo r;
    read_part(r, [](nl_msg *m) {
        put_band(m, NL80211_BAND_2GHZ, [](nl_msg *c) { nla_put_u16(c, NL80211_BAND_ATTR_HT_CAPA, 0x11ee); },
                 {{2412, 0}, {2467, NL80211_FREQUENCY_ATTR_NO_HT40_PLUS}, {2484, NL80211_FREQUENCY_ATTR_DISABLED}});
    });
    read_part(r, [](nl_msg *m) {
        put_band(m, NL80211_BAND_5GHZ,
                 [](nl_msg *c) {
                     nla_put_u16(c, NL80211_BAND_ATTR_HT_CAPA, 0x19ef);
                     nla_put_u32(c, NL80211_BAND_ATTR_VHT_CAPA, 0x38979f6);
                     // HE capabilities are given per set of interface types: each entry lists its
                     // types as flags beside the capability bytes. This one names the access point
                     // type, which is what makes r.he true below.
                     nlattr *data = nla_nest_start(c, NL80211_BAND_ATTR_IFTYPE_DATA);
                     nlattr *entry = nla_nest_start(c, 1);
                     nlattr *types = nla_nest_start(c, NL80211_BAND_IFTYPE_ATTR_IFTYPES);
                     nla_put_flag(c, NL80211_IFTYPE_AP);
                     nla_nest_end(c, types);
                     const unsigned char phy[11] = {0x22};
                     nla_put(c, NL80211_BAND_IFTYPE_ATTR_HE_CAP_PHY, sizeof phy, phy);
                     nla_nest_end(c, entry);
                     nla_nest_end(c, data);
                 },
                 {{5180, 0}, {5200, NL80211_FREQUENCY_ATTR_NO_80MHZ}});
    });
    read_part(r, [](nl_msg *m) {
        nla_put_u32(m, NL80211_ATTR_WIPHY_ANTENNA_AVAIL_TX, 3);
        nla_put_u32(m, NL80211_ATTR_WIPHY_ANTENNA_AVAIL_RX, 7);
        nla_put_u32(m, NL80211_ATTR_FEATURE_FLAGS, NL80211_FEATURE_STATIC_SMPS);
        // Extended features form a bit map, rounded up to whole bytes. Feature n is bit n % 8 of
        // byte n / 8, so number 10 would be bit 2 of byte 1.
        unsigned char ext[(NUM_NL80211_EXT_FEATURES + 7) / 8] = {};
        ext[NL80211_EXT_FEATURE_AIRTIME_FAIRNESS / 8] |= 1u << (NL80211_EXT_FEATURE_AIRTIME_FAIRNESS % 8);
        nla_put(m, NL80211_ATTR_EXT_FEATURES, sizeof ext, ext);
        nla_put_flag(m, NL80211_ATTR_SUPPORT_AP_UAPSD);
        // The combination holds nothing but a minimum beacon interval GCD, enough for beacon_limit
        // to be set.
        nlattr *combs = nla_nest_start(m, NL80211_ATTR_INTERFACE_COMBINATIONS);
        nlattr *comb = nla_nest_start(m, 1);
        nla_put_u32(m, NL80211_IFACE_COMB_BI_MIN_GCD, 100);
        nla_nest_end(m, comb);
        nla_nest_end(m, combs);
    });

    EXPECT_TRUE(r.band_2ghz);
    EXPECT_TRUE(r.band_5ghz);
    // Fatal, because the lines below index up to 3. Five frequencies went in and 2484 is dropped,
    // so index 2 is 5180 and index 3 is 5200, in the order of the messages.
    ASSERT_EQ(r.channels.size(), 4u) << "the disabled channel 14 is not offered";
    EXPECT_EQ(r.channels[0].freq, 2412);
    // The restriction is kept per side: 2467 loses HT40+ but may still use HT40-.
    EXPECT_TRUE(r.channels[1].no_ht40_plus);
    EXPECT_FALSE(r.channels[1].no_ht40_minus);
    EXPECT_EQ(r.channels[3].freq, 5200);
    EXPECT_TRUE(r.channels[3].no_80mhz);
    EXPECT_TRUE(r.ht);
    // Both bands announced HT capabilities, 0x11ee and 0x19ef; the radio ends up with those of the
    // 5 GHz band.
    EXPECT_EQ(r.ht_capa, 0x19ef);
    EXPECT_TRUE(r.vht);
    EXPECT_EQ(r.vht_capa, 0x38979f6u);
    EXPECT_FALSE(r.vht_2ghz);
    EXPECT_TRUE(r.he);
    // The antenna masks are passed on as masks, not counted: 7 stays 7, although it has three bits
    // set.
    EXPECT_EQ(r.tx_antennas, 3u);
    EXPECT_EQ(r.rx_antennas, 7u);
    EXPECT_TRUE(r.static_smps);
    EXPECT_FALSE(r.dynamic_smps);
    EXPECT_TRUE(r.airtime_fairness);
    EXPECT_TRUE(r.ap_uapsd);
    EXPECT_TRUE(r.beacon_limit);
}

// The HE bytes equal those of the test above and only the interface type differs, so the missing
// access point flag alone keeps r.he false. VHT capabilities on this band set vht_2ghz and must
// leave vht alone, or the radio would pass for 802.11ac.
TEST(WirelessNl80211, VhtOn24GhzIsTurboQamAndStationOnlyHeIsNoAccessPointHe) {
    RadioInfo r;
    read_part(r, [](nl_msg *m) {
        put_band(m, NL80211_BAND_2GHZ,
                 [](nl_msg *c) {
                     nla_put_u32(c, NL80211_BAND_ATTR_VHT_CAPA, 0x1b0);
                     nlattr *data = nla_nest_start(c, NL80211_BAND_ATTR_IFTYPE_DATA);
                     nlattr *entry = nla_nest_start(c, 1);
                     nlattr *types = nla_nest_start(c, NL80211_BAND_IFTYPE_ATTR_IFTYPES);
                     nla_put_flag(c, NL80211_IFTYPE_STATION);
                     nla_nest_end(c, types);
                     const unsigned char phy[11] = {0x22};
                     nla_put(c, NL80211_BAND_IFTYPE_ATTR_HE_CAP_PHY, sizeof phy, phy);
                     nla_nest_end(c, entry);
                     nla_nest_end(c, data);
                 },
                 {{2412, 0}});
    });
    EXPECT_TRUE(r.vht_2ghz);
    EXPECT_FALSE(r.vht) << "802.11ac is a 5 GHz property";
    EXPECT_FALSE(r.he);
    EXPECT_FALSE(r.beacon_limit);
}

// A channel number does not identify the band: 2412, 5955 and 58320 are all channel 1. Below 5 GHz
// the base differs, so 4920 is (4920 - 4000) / 5 = 184, while 5180 is (5180 - 5000) / 5 = 36. 2484
// is off the 5 MHz raster and needs its own case. Frequencies outside the known bands give 0.
TEST(WirelessChannels, FrequenciesHaveTheirChannelNumbers) {
    const std::pair<int, int> cases[] = {{2412, 1},  {2437, 6},    {2472, 13}, {2484, 14}, {5180, 36},
                                         {5825, 165}, {4920, 184}, {5955, 1},  {5935, 2},  {58320, 1},
                                         {2300, 0},   {0, 0}};
    for (auto [mhz, channel] : cases) EXPECT_EQ(ieee80211_mhz2ieee(mhz), channel) << mhz;
}

}  // namespace
