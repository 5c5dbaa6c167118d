// The text rewrites of the boot-time settings migrations, case by case.
#include <gtest/gtest.h>

#include <string>

#include "boot/settings_rewrites.h"

namespace {

struct Case {
    const char *in;
    const char *out;
};

TEST(QosLists, MacEntriesGetSixFieldsAndDaemonEntriesGo) {
    const Case cases[] = {
        {"", ""},
        {"aa:bb 100 200 name 1 2 |", "aa:bb 100 200 name 1 2 |"},
        {"aa:bb 100 200 name |", "aa:bb 100 200 name 0 0 |"},        // four fields
        {"aa:bb 100 200 name 7 |", "aa:bb 100 200 name 7 0 |"},      // five fields
        {"aa:bb 1 2 pppd 3 4 | cc:dd 1 2 x |", "cc:dd 1 2 x 0 0 |"},  // pppd entry dropped
        {"aa:bb 1 2 hostapd | cc:dd 1 2 x 5 6 |", "cc:dd 1 2 x 5 6 |"},
        {"a  b\tc d |e f g h|", "a b c d 0 0 | e f g h 0 0 |"},         // any blanks, bar without blank
        {"a b c d e f", "a b c d e f |"},                              // last bar missing
        {"a b c d e f g h |", "a b c d e f |"},                        // extra fields dropped
        {"a b c d | x y | e f g h |", "a b c d 0 0 |"},                // unreadable entry ends the list
    };
    for (const Case &c : cases) EXPECT_EQ(rewrite_qos_list(c.in, QOS_MAC_LIST), c.out) << c.in;
}

TEST(QosLists, AddressEntriesGetFiveFieldsAndNoneIsDropped) {
    const Case cases[] = {
        {"10.0.0.1 1 2 |", "10.0.0.1 1 2 0 0 |"},
        {"10.0.0.1 1 2 3 |", "10.0.0.1 1 2 3 0 |"},
        {"10.0.0.1 1 2 pppd 4 |", "10.0.0.1 1 2 pppd 4 |"},
        {"10.0.0.1 1 |", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(rewrite_qos_list(c.in, QOS_IP_LIST), c.out) << c.in;
}

// A field longer than its 31 characters is cut; the rest of that word never
// becomes the next field, so the entry keeps its shape and the next entry is intact.
TEST(QosLists, OverlongFieldIsCutInPlace) {
    const std::string name(40, 'n');
    const std::string list = "aa:bb 1 2 " + name + " | cc:dd 3 4 x 5 6 |";
    EXPECT_EQ(rewrite_qos_list(list, QOS_MAC_LIST),
              "aa:bb 1 2 " + name.substr(0, 31) + " 0 0 | cc:dd 3 4 x 5 6 |");
}

// Many short entries grow the list by far more than any fixed slack.
TEST(QosLists, GrowthIsUnbounded) {
    std::string list, expected;
    for (int i = 0; i < 4000; ++i) {
        list += "m 1 2 n | ";
        expected += std::string(expected.empty() ? "" : " ") + "m 1 2 n 0 0 |";
    }
    EXPECT_EQ(rewrite_qos_list(list, QOS_MAC_LIST), expected);
}

TEST(RadioNames, KeysValuesAndWordsMoveFromAthToWlan) {
    EXPECT_EQ(wlan_key_name("ath0_ssid"), "wlan0_ssid");
    EXPECT_EQ(wlan_key_name("ath12_vifs"), "wlan12_vifs");
    EXPECT_EQ(wlan_key_name("bat_ath1_bridge"), "bat_wlan1_bridge");
    EXPECT_EQ(wlan_key_name("athx_ssid"), std::nullopt);
    EXPECT_EQ(wlan_key_name("ath"), std::nullopt);
    EXPECT_EQ(wlan_key_name("wl_ath0"), std::nullopt);

    const Case values[] = {
        {"ath0", "wlan0"},
        {"ath0 ath1.1  eth0 athena ath", "wlan0 wlan1.1  eth0 athena ath"},
        {" ath2 ", " wlan2 "},
        {"br0>ath1>63", "br0>ath1>63"},  // inside an entry: the list rewrite's job
    };
    for (const Case &c : values) EXPECT_EQ(wlan_words(c.in), c.out) << c.in;
}

TEST(RadioNames, ListEntriesAreRewrittenFieldByField) {
    const char *const bridgesif_defaults[] = {nullptr, nullptr, nullptr, "0", "1", "100"};
    const FieldListShape bridgesif{"bridgesif", 6, 1, bridgesif_defaults, '>', false};
    EXPECT_EQ(rewrite_field_list("br1>ath1>63 br2>eth0>10>1>0>5", bridgesif),
              "br1>wlan1>63>0>1>100 br2>eth0>10>1>0>5");
    EXPECT_EQ(rewrite_field_list("br1", bridgesif), "br1>>>0>1>100");

    const FieldListShape vlan_tags{"vlan_tags", 3, 0, nullptr, '>', false};
    EXPECT_EQ(rewrite_field_list("ath0>5 eth1>7>3>x", vlan_tags), "wlan0>5> eth1>7>3");

    const FieldListShape static_route{"static_route", 5, 4, nullptr, ':', true};
    EXPECT_EQ(rewrite_field_list("10.0.0.0:255.0.0.0:192.168.1.2:1:ath0 1.2.3.0::4.5.6.7:2", static_route),
              "10.0.0.0:255.0.0.0:192.168.1.2:1:wlan0: 1.2.3.0::4.5.6.7:2::");
    EXPECT_EQ(rewrite_field_list("", static_route), "");
}

TEST(SwitchPorts, OldPortCodesGetTheNewNumbers) {
    const Case cases[] = {
        {"0 1 16 17 18 19 20 21 22 31 32", "0 1 16000 17000 19000 20000 21000 18000 22000 31000 32"},
        {"3  tagged 18", "3 tagged 19000"},
        {"", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(convert_port_codes(c.in), c.out) << c.in;
}

}  // namespace
