// The boot-time settings clean-up and migrations through the real `nvram`
// row in the sandbox: what is cleared, what is rewritten, and the
// generations from an old store up to the current one.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/harness/sandbox.h"

namespace {

using harness::Sandbox;
using Settings = std::map<std::string, std::string>;

// A failed ASSERT leaves only this function, so the expectations after it in the test still run
// and may report follow-up failures.
void run_nvram_row(const Sandbox &sb) {
    auto r = sb.run({"service", "nvram", "start"});
    ASSERT_EQ(r.status, 0) << r.err;
}

// EXPECT with the key as message lets one run report every wrong setting.
void expect_settings(const Sandbox &sb, const Settings &expected) {
    for (const auto &[key, value] : expected) EXPECT_EQ(sb.setting(key), value) << key;
}
// Asks whether the key exists instead of comparing its value, because a removed key and an emptied
// one are different results of the clean-up.
void expect_absent(const Sandbox &sb, std::initializer_list<const char *> keys) {
    for (const char *key : keys) EXPECT_FALSE(sb.has_setting(key)) << key;
}

TEST(SettingsCleanup, RunTimeKeysOfThePreviousBootGo) {
    Sandbox sb;
    // With nvram_ver already at 10 no migration runs, so the changes checked below come from the
    // clean-up alone.
    sb.seed({{"nvram_ver", "10"}, {"wl0_hwaddr", "x"}, {"sshd_keyready", "1"}, {"wan_get_dns", "1.1.1.1"},
             {"filter_id", "7"}, {"filter_services3", "x"}, {"tod20_enabled", "1"}, {"wan_3g_status", "up"},
             {"do_reboot", "1"}, {"lasthour", "5"}, {"forward_port3", "x msmsgs y"}, {"forward_port4", "http"},
             {"forward_port255", "msmsgs"}, {"upnp_wan_proto", "dhcp"}, {"svqos_port2bw", "full"},
             {"svqos_port3bw", "1000"}, {"openvpn_lzo", "0"}, {"openvpncl_lzo", "1"}, {"hopseq", "3"},
             {"dist_type", "mega"}});
    run_nvram_row(sb);
    // A forward is removed when msmsgs occurs as a word anywhere in it, as in "x msmsgs y", and
    // the search reaches index 255. The http forward in between has to survive.
    expect_absent(sb, {"wl0_hwaddr", "sshd_keyready", "filter_services3", "tod20_enabled", "wan_3g_status",
                       "do_reboot", "lasthour", "forward_port3", "forward_port255"});
    // Some keys are reset or translated rather than removed: "full" becomes "FULL" while the
    // number 1000 stays, and the old 0 and 1 of the two lzo keys become "no" and "adaptive".
    // hopdwell and auth_time were not seeded, so the row writes them itself.
    expect_settings(sb, {{"wan_get_dns", ""}, {"filter_id", "1"}, {"forward_port4", "http"},
                         {"upnp_wan_proto", ""}, {"svqos_port2bw", "FULL"}, {"svqos_port3bw", "1000"},
                         {"openvpn_lzo", "no"}, {"openvpncl_lzo", "adaptive"}, {"hopseq", "0"},
                         {"hopdwell", "1000"}, {"dist_type", "std"}, {"auth_time", "0"}});
}

TEST(SettingsCleanup, UpnpClearInsteadOfForwardCleanupWhenAsked) {
    Sandbox sb;
    // Holds the same msmsgs forward that the normal clean-up deletes. With upnpcas on it has to
    // stay, and upnp_clear is set instead.
    sb.seed({{"nvram_ver", "10"}, {"upnpcas", "1"}, {"forward_port0", "msmsgs"}});
    run_nvram_row(sb);
    expect_settings(sb, {{"upnp_clear", "1"}, {"forward_port0", "msmsgs"}});
}

TEST(SettingsCleanup, QueueDisciplineAndQosLists) {
    // Two of the names are replaced by sfq; the other three must come through unchanged, including
    // fq_codel, which is a prefix of the replaced fq_codel_fast.
    const std::pair<const char *, const char *> aqd[] = {
        {"cake", "sfq"}, {"fq_codel_fast", "sfq"}, {"pie", "pie"}, {"codel", "codel"}, {"fq_codel", "fq_codel"}};
    for (auto [before, after] : aqd) {
        // A new sandbox per pair, so no lists already rewritten by an earlier round are fed in
        // again.
        Sandbox sb;
        sb.seed({{"nvram_ver", "10"}, {"svqos_aqd", before},
                 {"svqos_macs", "aa:bb 1 2 n | cc:dd 1 2 pppd 3 4 |"}, {"svqos_ips", "10.0.0.1 1 2 |"}});
        run_nvram_row(sb);
        // Short entries are filled up with two zeros: "aa:bb 1 2 n" becomes "aa:bb 1 2 n 0 0". The
        // second MAC entry, with pppd in its fourth field, is dropped.
        expect_settings(sb, {{"svqos_aqd", after},
                             {"svqos_macs", "aa:bb 1 2 n 0 0 |"},
                             {"svqos_ips", "10.0.0.1 1 2 0 0 |"}});
    }
}

// A store of generation 4 goes through every migration to generation 10.
TEST(SettingsGenerations, OldStoreReachesTheCurrentGeneration) {
    Sandbox sb;
    // The ath names sit in every place the rename must reach: at the start of a key, inside a key
    // (bat_ath1_mode), as a whole value, in a blank-separated list with a sub-interface (ath1.1),
    // and between the > and : separators.
    sb.seed({{"nvram_ver", "4"}, {"ath0_ssid", "home"}, {"bat_ath1_mode", "x"}, {"wl0_ifname", "ath0"},
             {"lan_ifnames", "eth0 ath0 ath1.1"}, {"bridgesif", "br1>ath1>63"},
             {"vlan_tags", "ath0>5>1"}, {"static_route", "10.0.0.0:255.0.0.0:192.168.1.2:1:ath2"},
             {"port0vlans", "1 18 21"}, {"port6vlans", "16"}});
    run_nvram_row(sb);
    expect_absent(sb, {"ath0_ssid", "bat_ath1_mode", "port0vlans", "port6vlans"});
    // Besides the rename, records grow to their newer length: the three fields of bridgesif gain
    // 0, 1 and 100, and static_route gets an empty last field, hence the trailing colon.
    expect_settings(sb, {{"nvram_ver", "10"},
                         {"wlan0_ssid", "home"},
                         {"bat_wlan1_mode", "x"},
                         {"wl0_ifname", "wlan0"},
                         {"lan_ifnames", "eth0 wlan0 wlan1.1"},
                         {"bridgesif", "br1>wlan1>63>0>1>100"},
                         {"vlan_tags", "wlan0>5>1"},
                         {"static_route", "10.0.0.0:255.0.0.0:192.168.1.2:1:wlan2:"},
                         {"block_multicast", "1"},
                         {"portvlan_count", "16"},
                         {"portvlanlist", "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"},
                         {"wifi_display", "wlan0"},
                         {"vlans", "0"}});
    // Generation 10 commits: the persistent image holds the migrated store.
    sb.run({"rm", "-rf", "/tmp/nvram"});
    expect_settings(sb, {{"nvram_ver", "10"}, {"wlan0_ssid", "home"}});
}

// A store of generation 9 goes through generation 10 only.
TEST(SettingsGenerations, EachStepRunsOnlyBelowItsNumber) {
    Sandbox sb;
    // The seeded keys tell the steps apart: ath0_ssid and portvlan_count would be changed by steps
    // below 10, port1vlans is removed by step 10 itself.
    sb.seed({{"nvram_ver", "9"}, {"ath0_ssid", "kept"}, {"portvlan_count", "3"}, {"port1vlans", "18"}});
    run_nvram_row(sb);
    expect_settings(sb, {{"nvram_ver", "10"}, {"ath0_ssid", "kept"}, {"portvlan_count", "3"}, {"vlans", "0"}});
    // wifi_display and block_multicast are written on the way up from generation 4, so their
    // absence shows that the earlier steps were skipped.
    expect_absent(sb, {"port1vlans", "wifi_display", "block_multicast"});
}

// Values from the web interface can hold anything: huge lists and line breaks
// are rewritten without a crash, and nothing spills into other keys.
TEST(SettingsCleanup, HostileValuesAreHandled) {
    Sandbox sb;
    std::string huge;
    while (huge.size() < 64 * 1024) huge += "m 1 2 n$(reboot)`id` | ";
    // Generation 4 makes the migrations handle these values as well as the clean-up. Both the MAC
    // list and the 70000 separators are longer than 64 KiB.
    sb.seed({{"nvram_ver", "4"}, {"svqos_macs", huge}, {"svqos_ips", "a\nb c |\n"},
             {"ath0_x", "ath1\nath2 $(reboot)"}, {"bridgesif", std::string(70000, '>')}});
    run_nvram_row(sb);
    const std::string macs = sb.setting("svqos_macs");
    // The 20 characters of the first entry plus " 0 0 |" make the 26 compared here; the $(reboot)
    // and the backquotes stay plain text.
    EXPECT_EQ(macs.substr(0, 26), "m 1 2 n$(reboot)`id` 0 0 |");
    EXPECT_EQ(macs.find('\n'), std::string::npos);
    // A line break separates fields just like a blank, so "a\nb c" counts as three fields and is
    // filled up with two zeros. The one after the last bar adds no entry.
    EXPECT_EQ(sb.setting("svqos_ips"), "a b c 0 0 |");
    EXPECT_EQ(sb.setting("wlan0_x"), "wlan1\nath2 $(reboot)") << "only words after a blank are renamed";
    // Five separators enclose six empty fields. Fields that are present but empty do not get the
    // 0, 1 and 100 that a short entry is given.
    EXPECT_EQ(sb.setting("bridgesif"), ">>>>>") << "an entry keeps exactly six fields";
}

}  // namespace
