// site_survey run for real in the sandbox: the request layer answers with
// nl80211 messages built here the way the kernel sends them (CI's kernel has
// no wireless stack), and the test reads the record file the web interface
// reads.
#include <gtest/gtest.h>
#include <linux/nl80211.h>
#include <netlink/genl/genl.h>
#include <netlink/msg.h>

#include <functional>
#include <string>

#include "tests/harness/sandbox.h"
#include "tests/wireless/survey_test_support.h"

namespace {

using namespace survey_test;

// Recorded answers: netlink messages one after the other.
struct Recording {
    std::string bytes;
    // Builds one generic netlink message, lets fill add its attributes and appends the result to
    // bytes. The order of the calls is therefore the order in which the program reads the answers.
    void add(int cmd, const std::function<void(nl_msg *)> &fill) {
        // The default size of one page would not hold the 5100 bytes of element data in the
        // overflow test, and since the results of nla_put are not checked, the attribute would go
        // missing unnoticed.
        nl_msg *msg = nlmsg_alloc_size(65536);
        genlmsg_put(msg, 0, 0, 0x1c, 0, NLM_F_MULTI, static_cast<uint8_t>(cmd), 0);
        fill(msg);
        const nlmsghdr *hdr = nlmsg_hdr(msg);
        // Netlink messages start on 4-byte borders, so the padding is copied too: a message of 37
        // bytes takes 40. Without it the reader would lose its place at the next header.
        bytes.append(reinterpret_cast<const char *>(hdr), NLMSG_ALIGN(hdr->nlmsg_len));
        nlmsg_free(msg);
    }
    // A zero noise, active or busy leaves its attribute out instead of sending 0, which is how a
    // driver that does not report the value looks.
    void survey(uint32_t freq, int noise, uint64_t active, uint64_t busy) {
        add(NL80211_CMD_NEW_SURVEY_RESULTS, [&](nl_msg *m) {
            nlattr *info = nla_nest_start(m, NL80211_ATTR_SURVEY_INFO);
            nla_put_u32(m, NL80211_SURVEY_INFO_FREQUENCY, freq);
            // The attribute is one byte holding a signed dBm value: -92 travels as 164.
            if (noise) nla_put_u8(m, NL80211_SURVEY_INFO_NOISE, static_cast<uint8_t>(noise));
            if (active) nla_put_u64(m, NL80211_SURVEY_INFO_TIME, active);
            if (busy) nla_put_u64(m, NL80211_SURVEY_INFO_TIME_BUSY, busy);
            nla_nest_end(m, info);
        });
    }
    // The signal is in hundredths of a dBm, so -4500 means -45 dBm. Beacon interval and capability
    // are fixed, and the first test compares records with them. beacon_ies selects the attribute
    // that carries the elements; only one of the two is ever sent.
    void bss(const Bytes &mac, uint32_t freq, int mbm, const Bytes &ies, bool beacon_ies = false) {
        add(NL80211_CMD_NEW_SCAN_RESULTS, [&](nl_msg *m) {
            nlattr *b = nla_nest_start(m, NL80211_ATTR_BSS);
            nla_put(m, NL80211_BSS_BSSID, 6, mac.data());
            nla_put_u32(m, NL80211_BSS_FREQUENCY, freq);
            nla_put_u16(m, NL80211_BSS_BEACON_INTERVAL, 100);
            nla_put_u16(m, NL80211_BSS_CAPABILITY, 0x0431);
            nla_put_u32(m, NL80211_BSS_SIGNAL_MBM, static_cast<uint32_t>(mbm));
            nla_put(m, beacon_ies ? NL80211_BSS_BEACON_IES : NL80211_BSS_INFORMATION_ELEMENTS,
                    static_cast<int>(ies.size()), ies.data());
            nla_nest_end(m, b);
        });
    }
};

struct SurveyRun {
    harness::RunResult result;
    std::vector<site_survey_data> records;  // empty when there is no file
};

// Radio 0 has an nl80211 driver and radio 1 a legacy one, so the interface chosen decides between
// the two scan paths. The iw and iwlist recorders show which tool was called and with what words.
class SiteSurvey : public ::testing::Test {
protected:
    harness::Sandbox sb;

    void SetUp() override {
        sb.board({{"radios", "2"}, {"radio0_driver", "ath10k_pci"}, {"radio1_driver", "legacy"}});
        sb.shim("iw");
        sb.shim("iwlist");
    }

    // Runs site_survey with the recording as the kernel's answers. Empty args leave the choice of
    // interface to the program's settings.
    SurveyRun survey(const Recording &rec, const std::vector<std::string> &args) {
        sb.write("/tmp/answers.nl", rec.bytes);
        std::vector<std::string> argv{"service", "site_survey", "main"};
        argv.insert(argv.end(), args.begin(), args.end());
        SurveyRun r{sb.run(argv, {{"VELMAR_NL80211_REPLAY", "/tmp/answers.nl"}}), {}};
        if (const auto file = sb.read("/tmp/site_survey")) {
            // 63488 bytes are 256 records of 248 bytes. The web interface reads the same layout,
            // so a changed field size must show here.
            EXPECT_EQ(file->size(), 63488u);
            r.records.resize(file->size() / sizeof(site_survey_data));
            // The bytes are copied as they are, so site_survey_data must have the same layout here
            // as in the program.
            memcpy(r.records.data(), file->data(), r.records.size() * sizeof(site_survey_data));
        }
        return r;
    }
};

// An RSN element (48) with cipher type 4, CCMP, and key management type 2, PSK; the record shows
// it as "CCMP PSK2".
const Bytes WPA2 = ie(48, cat({rsn_body(ieee(4), {ieee(4)}, {ieee(2)}), {0, 0}}));

TEST_F(SiteSurvey, ScanResultsBecomeRecordsAndLines) {
    sb.seed({{"wifi_display", "wlan0"}});
    Recording rec;
    rec.survey(5180, -92, 1000, 250);
    rec.survey(2437, 0, 0, 0);  // no noise: -95
    rec.survey(6115, -97, 400, 100);
    // Element 3 names channel 36; element 192 (VHT operation) with width 1 and centre 42 makes it
    // an 80 MHz channel.
    rec.bss({0x00, 0x11, 0x22, 0xaa, 0xbb, 0xcc}, 5180, -4500,
            cat({ie(0, text("office")), ie(3, {36}), WPA2, ie(192, {1, 42, 0, 0, 0})}));
    rec.bss({0x02, 0, 0, 0, 0, 1}, 2437, -7000, cat({ie(0, {}), ie(3, {6})}));  // hidden
    rec.add(NL80211_CMD_NEW_SCAN_RESULTS, [](nl_msg *m) { nla_put_u32(m, NL80211_ATTR_IFINDEX, 3); });  // no BSS
    rec.bss({0x02, 0, 0, 0, 0, 2}, 6115, -8000, cat({ie(0, text("sixghz"))}), true);  // beacon elements only
    rec.bss({0x02, 0, 0, 0, 0, 3}, 2412, -6000, {});  // no survey for 2412
    const SurveyRun r = survey(rec, {});

    EXPECT_EQ(r.result.status, 0) << r.result.err;
    // No interface was passed, so wlan0 comes from the wifi_display setting.
    EXPECT_EQ(sb.calls("iw"), (std::vector<std::vector<std::string>>{{"dev", "wlan0", "scan"}}));
    ASSERT_EQ(r.records.size(), 256u);
    const site_survey_data &a = r.records[0];
    EXPECT_STREQ(a.SSID, "office");
    EXPECT_STREQ(a.BSSID, "00:11:22:AA:BB:CC");
    // 0x1124 is 4388 and its low byte 0x24 is 36, the primary channel; the printout below shows
    // both as 36/4388.
    EXPECT_EQ(a.channel, 0x1124);
    EXPECT_EQ(a.frequency, 5180);
    EXPECT_EQ(a.RSSI, -45);
    EXPECT_EQ(a.phy_noise, -92);
    EXPECT_EQ(a.active, 1000u);
    EXPECT_EQ(a.busy, 250u);
    EXPECT_EQ(a.beacon_period, 100);
    EXPECT_EQ(a.capability, 0x0431);
    EXPECT_EQ(a.numsta, -1);
    EXPECT_STREQ(a.ENCINFO, "CCMP PSK2");
    EXPECT_STREQ(r.records[1].SSID, "") << "hidden in the printout only";
    EXPECT_EQ(r.records[1].phy_noise, -95);
    EXPECT_STREQ(r.records[2].SSID, "sixghz");
    // (6115 - 5950) / 5 = 33; this result has no element naming a channel.
    EXPECT_EQ(r.records[2].channel, 33) << "channel from the 6 GHz frequency";
    EXPECT_EQ(r.records[2].active, 400u) << "6 GHz frequencies have survey data too";
    // Without any elements the channel follows from the frequency: (2412 - 2407) / 5 = 1.
    EXPECT_EQ(r.records[3].channel, 1);
    // A frequency without survey keeps noise 0, unlike 2437 above, whose survey lacks only the
    // noise and gives -95.
    EXPECT_EQ(r.records[3].phy_noise, 0);
    EXPECT_EQ(r.records[4].frequency, 0) << "the result without BSS was skipped";
    EXPECT_EQ(r.records[4].numsta, -1);

    EXPECT_NE(r.result.err.find("bss info missing!\n"), std::string::npos);
    EXPECT_NE(r.result.err.find("[ 0] SSID[              office] BSSID[00:11:22:AA:BB:CC] channel[36/4388] "
                                "frequency[5180] numsta[-1] rssi[-45] noise[-92] active[1000] busy[250] "
                                "quality[75] beacon[100] cap[431] dtim[0] rate[0] enc[CCMP PSK2]\n"),
              std::string::npos)
        << r.result.err;
    EXPECT_NE(r.result.err.find("[ 1] SSID[              hidden]"), std::string::npos);
    EXPECT_NE(r.result.err.find("[ 3] SSID[              hidden] BSSID[02:00:00:00:00:03] channel[ 1/   1] "
                                "frequency[2412] numsta[-1] rssi[-60] noise[0] active[0] busy[0] quality[100]"),
              std::string::npos)
        << r.result.err;
    // The file always holds 256 records, but the printout ends after the four filled ones.
    EXPECT_EQ(r.result.err.find("[ 4]"), std::string::npos);
}

TEST_F(SiteSurvey, AtMost256ResultsAndHostileBeaconsKeepTheFileWhole) {
    Recording rec;
    for (int i = 0; i < 300; i++) {
        Bytes ies = cat({ie(0, Bytes(32, 'S')), ie(3, {11})});
        // Twenty RSN elements of 255 equal bytes each put nonsense counts and suites before the
        // parser, different from one result to the next.
        for (int e = 0; e < 20; e++) ies = cat({ies, ie(48, Bytes(255, static_cast<unsigned char>(i + e)))});
        ies.insert(ies.end(), {221, 200, 0x00, 0x0c, 0x42});  // runs past the frame
        // The last two address bytes hold i, so a record tells which result it came from.
        rec.bss({0x02, 0, 0, 0, static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i)}, 2462, -5000, ies);
    }
    const SurveyRun r = survey(rec, {"wlan0"});
    EXPECT_EQ(r.result.status, 0) << r.result.err;
    ASSERT_EQ(r.records.size(), 256u);
    for (const site_survey_data &d : r.records) {
        EXPECT_EQ(d.frequency, 2462);
        EXPECT_EQ(strnlen(d.SSID, sizeof d.SSID), 32u);
        // The text must end within its field, whatever the elements held.
        EXPECT_LT(strnlen(d.ENCINFO, sizeof d.ENCINFO), sizeof d.ENCINFO);
    }
    // Address 00:FF is i = 255: the first 256 results are kept in order and the last 44 dropped.
    EXPECT_STREQ(r.records[255].BSSID, "02:00:00:00:00:FF");
    EXPECT_NE(r.result.err.find("[255]"), std::string::npos);
    EXPECT_EQ(r.result.err.find("[256]"), std::string::npos);
}

TEST_F(SiteSurvey, InterfaceNamesFromTheCallerReachNoShell) {
    // Shell characters, a path, a blank with an option, and a name of 17 characters where Linux
    // allows 15.
    for (const char *bad : {"wlan0;touch /tmp/owned", "$(reboot)", "../../etc", "wlan0 -x", "wlan0123456789012"}) {
        SCOPED_TRACE(bad);
        const SurveyRun r = survey({}, {bad});
        EXPECT_NE(r.result.status, 0);
        EXPECT_TRUE(r.records.empty());
    }
    // The recorders are read after the loop, so this covers all the names: each was refused before
    // a scan tool ran.
    EXPECT_TRUE(sb.calls("iw").empty());
    EXPECT_TRUE(sb.calls("iwlist").empty());
    EXPECT_FALSE(sb.exists("/tmp/owned"));
}

TEST_F(SiteSurvey, LegacyRadioWithoutScanTableFailsWithoutAFile) {
    // An old file must not pass for the result of a failed scan.
    sb.write("/tmp/site_survey", "stale");
    const SurveyRun r = survey({}, {"wlan1"});
    EXPECT_NE(r.result.status, 0);
    EXPECT_EQ(r.result.err, "unable to get scan results");
    EXPECT_FALSE(sb.exists("/tmp/site_survey")) << "the old results are removed";
    // The legacy radio is scanned with iwlist; the failure comes after that call, when no results
    // can be fetched.
    EXPECT_EQ(sb.calls("iwlist"), (std::vector<std::vector<std::string>>{{"wlan1", "scan"}}));
}

}  // namespace
