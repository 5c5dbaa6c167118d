// The survey's element decoders on elements built byte by byte: ordinary
// access points, then hostile ones (truncated, oversized, lying counts,
// every vendor element cut at every length). Inputs end at an unmapped page.
#include <gtest/gtest.h>

#include <string>

#include "tests/wireless/survey_test_support.h"

namespace {

using namespace survey_test;

// The capability word is stored little-endian and the rate bitmap starts at byte 3, one byte per
// spatial stream, so {0xff, 0xff} fills bytes 3 and 4 and stands for MCS 0 to 15. The body must
// keep its 26 bytes: ElementsThatDoNotFitEndTheWalk checks that one of 25 is ignored.
Bytes ht_capa(unsigned capa, std::initializer_list<unsigned char> mcs) {
    Bytes body(26, 0);
    body[0] = capa & 0xff, body[1] = capa >> 8;
    size_t i = 3;
    for (unsigned char m : mcs) body[i++] = m;
    return ie(45, body);
}

// The low two bits of info give the side of the secondary channel: 0x05 in the 80 MHz case means
// above, with bit 2 allowing more than 20 MHz.
Bytes ht_oper(unsigned char primary, unsigned char info) {
    Bytes body(22, 0);
    body[0] = primary, body[1] = info;
    return ie(61, body);
}

// The first byte holds the supported width in bits 2 and 3, and the short guard interval for 80
// MHz in bit 5 and for 160 MHz in bit 6. So 0x44 is 160 MHz with a short guard interval, and 0x08
// is 160 and 80+80 MHz without one.
Bytes vht_capa(unsigned char first) { return ie(191, {first, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); }
Bytes vht_oper(unsigned char width) { return ie(192, {width, 42, 0, 0, 0}); }
// Id 255 is the extension escape: the first body byte, here 35 for HE capabilities, tells what the
// element really is.
Bytes he_capa() {
    Bytes body(22, 0);
    body[0] = 35;
    return ie(255, body);
}
Bytes ssid(const char *s) { return ie(0, text(s)); }
Bytes ds(unsigned char ch) { return ie(3, {ch}); }
// Eight entries, so a case with these and no HT element expects a rate of 8, which is a count and
// not a speed.
Bytes rates() { return ie(1, {0x82, 0x84, 0x8b, 0x96, 0x0c, 0x12, 0x18, 0x24}); }

struct ApCase {
    const char *name;
    Bytes ies;
    std::string ssid, words;
    // The low byte of channel is the channel number, with flags above it: 0x3124 is channel 0x24 =
    // 36 and 0x1364 is channel 0x64 = 100. In extcap, 0x02 comes with HT capabilities, 0x04 with
    // VHT, 0x40 with HE and 0x01 with a mesh ID.
    uint16_t channel, extcap;
    // Either the number of listed rates or, once HT capabilities follow, a top rate of 150 per
    // full MCS byte: the two-stream case also lists eight rates yet expects 300.
    uint32_t rate;
};

TEST(SurveyElements, OrdinaryAccessPoints) {
    const Bytes wpa2 = ie(48, cat({rsn_body(ieee(4), {ieee(4)}, {ieee(2)}), {0, 0}}));
    // Words are expected in the order of the elements and suites, without repeats: the mixed case
    // starts with its TKIP group cipher, and the later TKIP suites add nothing. Absent fields fall
    // back to defaults: a bare RSN version gives CCMP, a bare WPA version gives TKIP, and an RSN
    // that stops after the pairwise list gives IEEE 802.1X.
    const ApCase cases[] = {
        {"open 802.11g", cat({ssid("cafe"), rates(), ds(6), ie(5, {0, 3, 0, 0})}), "cafe", "", 6, 0, 8},
        {"WPA2 802.11n 20 MHz, two streams", cat({ssid("home"), rates(), ds(11), ht_capa(0x0020, {0xff, 0xff}), wpa2}),
         "home", "HT20SGI CCMP PSK2", 11, 0x02, 300},
        {"WPA3 with protected management",
         cat({ssid("wpa3"), ds(1), ie(48, cat({rsn_body(ieee(4), {ieee(4)}, {ieee(8)}), {0xc0, 0}, {0, 0}, ieee(6)}))}),
         "wpa3", "CCMP SAE/PSK3 AES-128-CMAC", 1, 0, 0},
        {"WPA and WPA2 mixed",
         cat({ssid("mixed"), ds(6), ie(48, cat({rsn_body(ieee(2), {ieee(4), ieee(2)}, {ieee(2)}), {0, 0}})),
              ie(221, cat({ms(1), rsn_body(ms(2), {ms(2)}, {ms(2)})}))}),
         "mixed", "TKIP CCMP PSK2 PSK", 6, 0, 0},
        {"WPA2 enterprise and SAE transition",
         cat({ssid("corp"), ie(48, cat({rsn_body(ieee(4), {ieee(4)}, {ieee(1), ieee(8), ieee(2)}), {0, 0}}))}), "corp",
         "CCMP EAP/WPA2 SAE/PSK3 PSK2", 0, 0, 0},
        {"802.11ac 80 MHz on 5 GHz",
         cat({ssid("ac"), ds(36), ht_capa(0x006e, {0xff, 0xff, 0xff}), ht_oper(36, 0x05), vht_capa(0x20), vht_oper(1)}),
         "ac", "HT40SGI VHT80SGI", 0x3124, 0x0e, 450},
        {"802.11ac 160 MHz capable", cat({ds(100), vht_capa(0x44), vht_oper(2)}), "", "VHT160SGI", 0x1364, 0x04, 0},
        {"802.11ac 80+80 capable", cat({ds(100), vht_capa(0x08)}), "", "VHT160 VHT80+80", 0x1264, 0x04, 0},
        {"802.11ax on 6 GHz", cat({ssid("six"), he_capa(), ie(48, cat({rsn_body(ieee(4), {ieee(4)}, {ieee(8)})}))}),
         "six", "CCMP SAE/PSK3", 0, 0x40, 0},
        {"hidden network", cat({ie(0, {}), ds(3), rates()}), "", "", 3, 0, 8},
        {"mesh point: the mesh ID wins over an empty SSID", cat({ie(114, text("meshnet")), ie(0, {})}), "meshnet", "",
         0, 0x01, 0},
        {"OWE", cat({ssid("owe"), ie(221, {0x50, 0x6f, 0x9a, 28, 1, 2}),
                     ie(48, cat({rsn_body(ieee(4), {ieee(4)}, {ieee(18)}), {0, 0}}))}),
         "owe", "OWE CCMP", 0, 0, 0},
        {"RSN holding only its version", ie(48, {1, 0}), "", "CCMP", 0, 0, 0},
        {"RSN ending after the pairwise list", ie(48, cat({{1, 0}, ieee(4), suites({ieee(4)})})), "",
         "CCMP IEEE 802.1X", 0, 0, 0},
        {"WPA element holding only its version", ie(221, cat({ms(1), {1, 0}})), "", "TKIP", 0, 0, 0},
        {"MCS rates with a gap give no top rate", ht_capa(0, {0xff, 0x7f, 0x01}), "", "HT20", 0, 0x02, 0},
        {"MCS 32 does not break a run", ht_capa(0x02, {0xff, 0, 0, 0, 0x01}), "", "HT40", 0x2000, 0x02, 150},
    };
    for (const ApCase &c : cases) {
        SCOPED_TRACE(c.name);
        const site_survey_data rec = decode(c.ies);
        // The expected side is a std::string, so EXPECT_EQ compares text; two C strings would be
        // compared by address.
        EXPECT_EQ(rec.SSID, c.ssid);
        EXPECT_EQ(rec.ENCINFO, c.words);
        EXPECT_EQ(rec.channel, c.channel);
        EXPECT_EQ(rec.extcap, c.extcap);
        EXPECT_EQ(rec.rate_count, c.rate);
    }
}

TEST(SurveyElements, VendorAndNameElementsGiveStationsAndNames) {
    // The name occupies bytes 12 to 27 and fills them without a NUL, so the decoder has to end it
    // itself. The station count follows in bytes 28 and 29, high byte first: 0x01, 0x02 reads as
    // 258.
    Bytes ap_name(30, 0);
    memcpy(ap_name.data() + 12, "Lobby-AP-North-2", 16);  // 16 bytes: 15 are kept
    ap_name[28] = 0x01, ap_name[29] = 0x02;
    const site_survey_data named = decode(ie(133, ap_name));
    EXPECT_STREQ(named.radioname, "Lobby-AP-North-");
    EXPECT_EQ(named.numsta, 0x0102);

    // Byte 6 carries the station count, and 0x80 in byte 8 raises flag 16.
    const site_survey_data counted = decode(ie(221, {0x00, 0x10, 0x18, 2, 0, 0, 7, 0, 0x80}));
    EXPECT_EQ(counted.numsta, 7);
    EXPECT_EQ(counted.extcap, 16);

    // Byte 19 is the length of the name that starts at byte 20, so six letters end exactly with
    // the 26-byte body. Flag 32 goes with the 0x04 in byte 10.
    Bytes mt(26, 0);
    mt[0] = 0x00, mt[1] = 0x0c, mt[2] = 0x42, mt[10] = 0x04, mt[19] = 6;
    memcpy(mt.data() + 20, "tower1", 6);
    const site_survey_data tower = decode(cat({ie(221, mt), ht_capa(0, {})}));
    EXPECT_STREQ(tower.radioname, "tower1");
    EXPECT_EQ(tower.extcap, 32 | 0x02) << "later elements add to the vendor's flag word";

    mt[19] = 16;  // longer than a name may be
    EXPECT_STREQ(decode(ie(221, mt)).radioname, "");
}

TEST(SurveyElements, ElementsThatDoNotFitEndTheWalk) {
    // The last element claims more bytes than the frame holds.
    const site_survey_data cut = decode(cat({ssid("ok"), {48, 40, 1, 0, 0x00, 0x0f, 0xac}}));
    // What was read before the break stays in the record, while the RSN element adds no word
    // although five bytes of its body are present.
    EXPECT_STREQ(cut.SSID, "ok");
    EXPECT_STREQ(cut.ENCINFO, "");
    // A lone id byte, a header alone.
    EXPECT_STREQ(decode(cat({ds(9), {0}})).SSID, "");
    EXPECT_EQ(decode(cat({ds(9), {3}})).channel, 9);
    // Lengths outside an element's bounds skip that element only.
    const Bytes long_ssid = ie(0, Bytes(33, 'x'));
    // The order matters: the valid channel comes after the bad SSID to show that the walk goes on,
    // and before a two-byte channel element that would overwrite the 2 if it were accepted. The HT
    // body is one byte short of 26, so flag 0x02 stays unset.
    const site_survey_data skipped = decode(cat({long_ssid, ds(2), ie(3, {5, 5}), ie(45, Bytes(25, 0xff))}));
    EXPECT_STREQ(skipped.SSID, "") << "an SSID of 33 bytes is no SSID";
    EXPECT_EQ(skipped.channel, 2);
    EXPECT_EQ(skipped.extcap, 0);
    EXPECT_STREQ(decode(ie(114, Bytes(200, 'm'))).SSID, "");
}

TEST(SurveyElements, SuiteCountsAreCheckedAgainstTheElement) {
    // 200 pairwise suites claimed, one present: the one is read, the rest ignored.
    const site_survey_data lying = decode(ie(48, cat({{1, 0}, ieee(2), {200, 0}, ieee(4), {1, 0}, ieee(2)})));
    // No PSK2 is expected from the list behind the pairwise suite, since a false count leaves no
    // reliable place for that list to start.
    EXPECT_STREQ(lying.ENCINFO, "TKIP CCMP");
    // A key-management count of 65535 in a short element.
    EXPECT_STREQ(decode(ie(48, cat({rsn_body(ieee(4), {ieee(4)}, {}), {}}))).ENCINFO, "CCMP");
    // A count of 65535 would need 262140 bytes of suites; four follow, and that one suite is still
    // read.
    EXPECT_STREQ(decode(ie(48, cat({{1, 0}, ieee(4), suites({ieee(4)}), {0xff, 0xff}, ieee(8)}))).ENCINFO,
                 "CCMP SAE/PSK3");
    // A PMKID count past the end hides the group-management cipher.
    EXPECT_STREQ(decode(ie(48, cat({rsn_body(ieee(4), {ieee(4)}, {ieee(2)}), {0, 0}, {9, 0}, ieee(6)}))).ENCINFO,
                 "CCMP PSK2");
    // Unknown OUIs and types name nothing; types above 5 exist only under the IEEE OUI.
    EXPECT_STREQ(decode(ie(48, rsn_body(suite(1, 2, 3, 4), {ms(9), ieee(3), ms(4)}, {ms(8), ieee(10)}))).ENCINFO,
                 "CCMP");
}

TEST(SurveyElements, HundredsOfSuitesStayInsideTheText) {
    // Every cipher and key management at once, over and over, in many elements.
    Bytes ies;
    // Each body reaches 255 bytes, the most a length byte can state: 8 of head, 120 of pairwise
    // suites, 2 of count, 120 of key management and 5 of zero padding. Adding e rotates the
    // starting suite, and 30 entries still cover types 0 to 13 and 1 to 18.
    for (int e = 0; e < 8; e++) {
        Bytes body{1, 0, 0x00, 0x0f, 0xac, 9, 30, 0};
        for (int i = 0; i < 30; i++) {
            const Bytes s = ieee(static_cast<unsigned char>((i + e) % 14));
            body.insert(body.end(), s.begin(), s.end());
        }
        body.insert(body.end(), {30, 0});
        for (int i = 0; i < 30; i++) {
            const Bytes s = ieee(static_cast<unsigned char>(1 + (i + e) % 18));
            body.insert(body.end(), s.begin(), s.end());
        }
        body.resize(255, 0);
        ies = cat({ies, ie(48, body)});
    }
    const site_survey_data rec = decode(cat({ies, vht_capa(0x08), ht_capa(0x62, {})}));
    // strnlen keeps the read inside the array even if the terminator is missing; the size would
    // then equal the array's and the next assertion fails.
    const std::string words(rec.ENCINFO, strnlen(rec.ENCINFO, sizeof rec.ENCINFO));
    ASSERT_LT(words.size(), sizeof rec.ENCINFO) << "NUL-terminated inside the record";
    EXPECT_GT(words.size(), 100u);
    EXPECT_EQ(words.find("  "), std::string::npos);
    EXPECT_NE(words.front(), ' ');
    EXPECT_NE(words.back(), ' ');
    // rfind with position 0 is a prefix test. GCMP-256 leads because the group cipher, type 9, is
    // read before the pairwise list.
    EXPECT_EQ(words.rfind("GCMP-256 ", 0), 0u) << words;
    // Words that did not fit were dropped whole, never cut.
    size_t at = 0;
    while (at < words.size()) {
        // For the last word find returns npos, which min turns into the end of the text.
        const size_t end = std::min(words.find(' ', at), words.size());
        const std::string w = words.substr(at, end - at);
        EXPECT_TRUE(w.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-/.") ==
                    std::string::npos)
            << w;
        at = end + 1;
    }
    EXPECT_EQ(words.find("HT40"), std::string::npos) << "no room was left for later words";
}

TEST(SurveyElements, EveryVendorElementCutAtEveryLength) {
    Bytes broadcom{0x00, 0x10, 0x18, 2, 0, 0, 9, 0, 0x80, 0, 0};
    Bytes routeros(40, 'n');
    routeros[0] = 0x00, routeros[1] = 0x0c, routeros[2] = 0x42, routeros[3] = 0, routeros[10] = 0x04, routeros[19] = 15;
    const Bytes wpa = cat({ms(1), rsn_body(ms(2), {ms(2), ms(4)}, {ms(1), ms(2)}), {0, 0}});
    const Bytes owe{0x50, 0x6f, 0x9a, 28, 0, 0};
    const Bytes wmm{0x00, 0x50, 0xf2, 2, 0, 1, 0x80, 0, 3, 0xa4, 0, 0, 0x27, 0xa4, 0, 0};
    Bytes ap_name(32, 'a');
    // Two checks are made per length: an honest element that is merely short, and one whose length
    // byte still claims the full body.
    for (const Bytes *full : std::initializer_list<const Bytes *>{&broadcom, &routeros, &wpa, &owe, &wmm}) {
        for (size_t cut = 0; cut <= full->size(); cut++) {
            const Bytes part(full->begin(), full->begin() + static_cast<long>(cut));
            SCOPED_TRACE(testing::Message() << "OUI byte 3 " << int((*full)[2]) << ", " << cut << " bytes");
            // The element alone, with a true length, ends at the guard page.
            const site_survey_data rec = decode(ie(221, part));
            if (full == &broadcom) {
                // A field counts once its last byte is present: the station count in byte 6 needs
                // 7 bytes, the flag in byte 8 needs 9. A numsta of -1 means that no element gave a
                // count.
                EXPECT_EQ(rec.numsta, cut >= 7 ? 9 : -1);
                EXPECT_EQ(rec.extcap, cut >= 9 ? 16 : 0);
            }
            if (full == &routeros) {
                // The name needs 20 + 15 = 35 bytes; a shorter element yields no name rather than
                // a shortened one.
                EXPECT_EQ(std::string(rec.radioname), cut >= 35 ? std::string(15, 'n') : "");
                EXPECT_EQ(rec.extcap, cut >= 11 ? 32 : 0);
            }
            // The element's length claims the whole element; the frame ends at the cut.
            if (cut == full->size()) continue;
            // The header keeps the full length while the frame is resized to 2 + cut bytes, so the
            // whole element must be refused, even where the fields present would have been enough.
            Bytes lying = ie(221, *full);
            lying.resize(2 + cut);
            const site_survey_data none = decode(lying);
            EXPECT_EQ(none.numsta, -1);
            EXPECT_STREQ(none.ENCINFO, "");
        }
    }
    for (size_t cut = 0; cut <= ap_name.size(); cut++) {
        const site_survey_data rec = decode(ie(133, Bytes(ap_name.begin(), ap_name.begin() + static_cast<long>(cut))));
        // The name needs 12 + 15 = 27 bytes and the count 30, so lengths 27 to 29 give a name
        // without a count.
        EXPECT_EQ(std::string(rec.radioname), cut >= 27 ? std::string(15, 'a') : "") << cut;
        EXPECT_EQ(rec.numsta, cut >= 30 ? 0x6161 : -1) << cut;
    }
}

TEST(SurveyElements, WordsAreAddedOnceAndOnlyWhenTheyFit) {
    site_survey_data rec = new_survey_table()[0];
    append_survey_word(rec, "CCMP");
    // CCMP-256 contains CCMP, so a plain substring search would not do to find repeats; IEEE
    // 802.1X has a blank inside and must still be matched as one word.
    append_survey_word(rec, "CCMP-256");
    append_survey_word(rec, "CCMP");
    append_survey_word(rec, "");
    append_survey_word(rec, "IEEE 802.1X");
    append_survey_word(rec, "IEEE 802.1X");
    EXPECT_STREQ(rec.ENCINFO, "CCMP CCMP-256 IEEE 802.1X");
    // The text is 25 characters long, so 101 more and the separating blank fill it to exactly 127.
    // The "A" after that has no room and must leave it unchanged.
    const std::string filler(127 - strlen(rec.ENCINFO) - 1, 'x');
    append_survey_word(rec, filler.c_str());
    EXPECT_EQ(strlen(rec.ENCINFO), 127u);
    append_survey_word(rec, "A");
    EXPECT_EQ(strlen(rec.ENCINFO), 127u);
}

}  // namespace
