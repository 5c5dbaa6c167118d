// The factory defaults: the loader of the defaults files, the shipped data,
// restore_defaults at boot (plain and reset mode) and the factory reset row.
#include <crypt.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <filesystem>
#include <string>

#include "boot/defaults.h"
#include "boot/factory_login.h"
#include "platform/utils/files.h"
#include "tests/harness/sandbox.h"

namespace {

using harness::Sandbox;

// The factory defaults as the source tree ships them (the sandbox installs
// the same files as /etc/velmar/defaults).
const std::string SHIPPED_DEFAULTS = std::string(VELMAR_SOURCE_DIR) + "/data/defaults";

// A line is split at its first "=", so "with_eq=a=b#c" keeps "a=b#c". Blanks around the key go,
// while those in the value stay, and a carriage return at the end is dropped. Lines without "=" or
// without a key are skipped, and the last line needs no line break.
TEST(DefaultsFile, LinesCommentsAndExactValues) {
    const DefaultsList pairs = parse_defaults(
        "# comment\n"
        "\n"
        "lan_ifnames=ixp0 wlan0\n"
        "  spaced_key  =  two  blanks \n"
        "empty=\n"
        "with_eq=a=b#c\r\n"
        "no equals sign\n"
        "=no key\n"
        "   # indented comment\n"
        "last=1");
    const DefaultsList expected = {
        {"lan_ifnames", "ixp0 wlan0"}, {"spaced_key", "  two  blanks "}, {"empty", ""},
        {"with_eq", "a=b#c"},          {"last", "1"},
    };
    EXPECT_EQ(pairs, expected);
}

TEST(DefaultsFile, FilesInNameOrderFirstDefinitionWins) {
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("defaults-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // b.conf is written before a.conf, so an order by creation instead of by name would show up in
    // the result.
    write_file_atomic((dir / "b.conf").c_str(), "shared=from b\nb_key=2\n");
    write_file_atomic((dir / "a.conf").c_str(), "a_key=1\nshared=from a\n");
    write_file_atomic((dir / "c.conf.orig").c_str(), "ignored=1\n");
    write_file_atomic((dir / ".hidden.conf").c_str(), "ignored=1\n");

    // "shared" appears once, with the value and at the position of its first definition in a.conf;
    // the later one in b.conf adds nothing.
    const DefaultsList expected = {{"a_key", "1"}, {"shared", "from a"}, {"b_key", "2"}};
    EXPECT_EQ(load_defaults_from(dir.c_str()), expected);
    // A missing folder is no error: it gives an empty list.
    EXPECT_TRUE(load_defaults_from((dir / "missing").c_str()).empty());
    std::filesystem::remove_all(dir);
}

// The shipped data parses whole, and holds what a factory-fresh router needs
// to come up without a reset loop and with a LAN.
TEST(DefaultsFile, ShippedDataIsComplete) {
    DefaultsList all = load_defaults_from(SHIPPED_DEFAULTS.c_str());
    std::map<std::string, std::string> map(all.begin(), all.end());
    // operator[] inserts an empty string for a missing key, so this check fails for a key that is
    // absent as well as for an empty one. A store without router_name would count as one to reset
    // at boot.
    EXPECT_FALSE(map["router_name"].empty());
    EXPECT_EQ(map["nvram_ver"], "10");
    // A value of "1" would ask for another factory reset at the next boot.
    EXPECT_EQ(map["sv_restore_defaults"], "0");
    EXPECT_EQ(map["lan_ipaddr"], "192.168.1.1");
    EXPECT_EQ(map["lan_netmask"], "255.255.255.0");
    EXPECT_EQ(map["lan_proto"], "dhcp");
    EXPECT_EQ(map["wan_proto"], "dhcp");
    // count() is used because operator[] would create the key it is meant to find absent.
    EXPECT_EQ(map.count("http_passwd"), 0u) << "credentials are build configuration";
}

// The build configures real MD5-crypt hashes (the documented defaults are
// root / admin; a build may choose others, so only the form is checked).
TEST(FactoryLogin, BuildProvidesMd5CryptHashes) {
    for (const char *hash : {FACTORY_HTTP_USERNAME_HASH, FACTORY_HTTP_PASSWD_HASH}) {
        // rfind with start position 0 can match only at the very beginning, so the result 0 means
        // the text starts with "$1$".
        ASSERT_EQ(std::string(hash).rfind("$1$", 0), 0u) << hash;
        // crypt_r expects its work area to be zeroed before first use.
        crypt_data data{};
        // The hash itself is passed as the setting, from which crypt_r takes method and salt. The
        // password does not matter, since only length and prefix are compared.
        const char *again = crypt_r("anything", hash, &data);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(strlen(again), strlen(hash));
        // Everything before the last "$" is method and salt. It must come back unchanged, while
        // the checksum behind it naturally differs.
        EXPECT_EQ(std::string(again).substr(0, std::string(hash).rfind('$')),
                  std::string(hash).substr(0, std::string(hash).rfind('$')));
    }
}

// Each test starts with a small defaults file of its own and a described board. A board value must
// replace the lan_ifnames given in that file, so its text says plainly that it should never be
// seen.
class RestoreDefaults : public ::testing::Test {
protected:
    void SetUp() override {
        sb.write("/etc/velmar/defaults/boot.conf",
                 "router_name=velmar\nsv_restore_defaults=0\nnvram_ver=10\nlan_ipaddr=192.168.1.1\n"
                 "lan_ifnames=not from defaults\nwl0_ssid=first\nwl1_ssid=second\nwl2_ssid=third\n"
                 "fresh_key=factory\n");
        sb.board({{"brand", "11023"}, {"name", "Gateworks Avila GW2355"}});
    }
    void restore() {
        auto r = sb.run({"service", "restore_defaults", "start"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    Sandbox sb;
};

TEST_F(RestoreDefaults, MissingKeysGetDefaultsAndSetKeysStay) {
    // The values are chosen to need repair: a login that is not hashed, a dhcp_start that is only
    // a host number, and flags left from the last run. router_name is set, which keeps the run out
    // of reset mode.
    sb.seed({{"router_name", "mine"}, {"fresh_key", "user value"}, {"lan_ipaddr", "10.1.2.1"},
             {"dhcp_start", "100"}, {"http_username", "admin"}, {"http_passwd", "old"},
             {"wanup", "1"}, {"shutdown", "1"}, {"clkfreq", "266,133"}});
    restore();
    EXPECT_EQ(sb.setting("router_name"), "mine");
    EXPECT_EQ(sb.setting("fresh_key"), "user value");
    EXPECT_EQ(sb.setting("wl0_ssid"), "first");
    EXPECT_FALSE(sb.has_setting("wl1_ssid")) << "a board without radios keeps no wl1_ keys";
    EXPECT_FALSE(sb.has_setting("wl2_ssid"));
    EXPECT_EQ(sb.setting("lan_ipaddr"), "10.1.2.1");
    EXPECT_EQ(sb.setting("dhcp_start"), "10.1.2.100");
    EXPECT_EQ(sb.setting("lan_ifnames"), "ixp0 wlan0 wlan1 wlan2 wlan3") << "board overrides win";
    EXPECT_EQ(sb.setting("wan_ifname"), "ixp1");
    // Neither "admin" nor "old" has the "$1$" form of a hash, so both are replaced by the factory
    // login.
    EXPECT_EQ(sb.setting("http_username"), FACTORY_HTTP_USERNAME_HASH);
    EXPECT_EQ(sb.setting("http_passwd"), FACTORY_HTTP_PASSWD_HASH);
    EXPECT_EQ(sb.setting("os_version"), "58785");
    EXPECT_EQ(sb.setting("os_date"), "Dec  5 2024");
    EXPECT_EQ(sb.setting("wanup"), "0");
    EXPECT_FALSE(sb.has_setting("shutdown"));
    // Derived from the first number of clkfreq: "266,133" gives "266".
    EXPECT_EQ(sb.setting("overclocking"), "266");
}

TEST_F(RestoreDefaults, UserLoginAndOverridesSurviveOutsideResetMode) {
    // These logins begin with "$1$" and are therefore kept. The wan_ifname differs from the
    // board's ixp1 and also stays, because it is already set, and a full dhcp_start address is not
    // rewritten.
    sb.seed({{"router_name", "mine"}, {"http_username", "$1$x$userhash"}, {"http_passwd", "$1$x$pw"},
             {"wan_ifname", "eth9"}, {"dhcp_start", "192.168.1.50"}});
    restore();
    EXPECT_EQ(sb.setting("http_username"), "$1$x$userhash");
    EXPECT_EQ(sb.setting("http_passwd"), "$1$x$pw");
    EXPECT_EQ(sb.setting("wan_ifname"), "eth9");
    EXPECT_EQ(sb.setting("dhcp_start"), "192.168.1.50");
}

// Reset mode: a store without router_name, or the reset flag, erases everything first.
TEST_F(RestoreDefaults, ResetModeErasesAndLoadsFactorySettings) {
    // Each row has one reason to reset: no router_name, the reset flag, or the product name
    // "INSPECTION". The stray key and the changed wan_ifname are there to show that the store was
    // really erased.
    const std::map<std::string, std::string> triggers[] = {
        {{"stray", "x"}, {"wan_ifname", "eth9"}},
        {{"router_name", "mine"}, {"sv_restore_defaults", "1"}, {"stray", "x"}, {"wan_ifname", "eth9"}},
        {{"router_name", "mine"}, {"product_name", "INSPECTION"}, {"stray", "x"}, {"wan_ifname", "eth9"}},
    };
    for (const auto &seed : triggers) {
        // A new sandbox for each trigger, since a completed reset would leave a router_name behind
        // and spoil the first condition.
        Sandbox box;
        box.write("/etc/velmar/defaults/boot.conf", "router_name=velmar\nsv_restore_defaults=0\nlan_ipaddr=10.0.0.1\n");
        box.seed(seed);
        box.seed({{"ppp_username_1", "isp-user"}, {"hsiab_mode", "1"}});
        auto r = box.run({"service", "restore_defaults", "start"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(box.has_setting("stray"));
        EXPECT_FALSE(box.has_setting("product_name"));
        EXPECT_FALSE(box.has_setting("ppp_username_1"));
        EXPECT_FALSE(box.has_setting("hsiab_mode"));
        EXPECT_EQ(box.setting("router_name"), "velmar");
        EXPECT_EQ(box.setting("sv_restore_defaults"), "0");
        // "eth9" survives a normal run but not the erasing, after which the board's own value
        // fills the gap.
        EXPECT_EQ(box.setting("wan_ifname"), "ixp1");
        EXPECT_EQ(box.setting("lan_ipaddr"), "192.168.1.1") << "reset mode sets the factory LAN address";
        EXPECT_EQ(box.setting("http_passwd"), FACTORY_HTTP_PASSWD_HASH);
    }
}

// The two-radio families keep the second radio's keys whatever the scan says.
TEST_F(RestoreDefaults, TwoRadioFamiliesKeepSecondRadioKeys) {
    // Only the brand matters here: no radios are described, yet the wl1_ keys must stay. The wl2_
    // keys are still removed.
    sb.board({{"brand", "43797"}});
    sb.seed({{"router_name", "mine"}});
    restore();
    EXPECT_EQ(sb.setting("wl1_ssid"), "second");
    EXPECT_FALSE(sb.has_setting("wl2_ssid"));
}

TEST_F(RestoreDefaults, RouterStyleMustBeInstalled) {
    for (const char *style : {"pwc", "blue", "red"}) sb.write(std::string("/www/style/") + style + "/style.css", "");
    // An installed style is kept; one that is not installed and an empty one both fall back to
    // "blue", although "pwc" is installed too.
    const std::pair<const char *, const char *> cases[] = {{"red", "red"}, {"gone", "blue"}, {"", "blue"}};
    for (auto [before, after] : cases) {
        // Setting router_name keeps each run out of reset mode, which would erase the style before
        // it could be checked.
        sb.seed({{"router_name", "mine"}, {"router_style", before}});
        restore();
        EXPECT_EQ(sb.setting("router_style"), after) << before;
    }
}

TEST_F(RestoreDefaults, FactoryResetRowKeepsOnlyDefaults) {
    sb.seed({{"router_name", "mine"}, {"stray", "x"}});
    auto r = sb.run({"service", "defaults", "start"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("restore nvram to defaults\n"), std::string::npos) << r.err;
    EXPECT_FALSE(sb.has_setting("stray"));
    EXPECT_EQ(sb.setting("router_name"), "velmar");
    // This row loads the defaults without trimming them to the board's radios; the wl2_ keys go
    // only when restore_defaults runs.
    EXPECT_EQ(sb.setting("wl2_ssid"), "third");
    // Committed: the persistent image holds the factory settings too.
    sb.run({"rm", "-rf", "/tmp/nvram"});
    // The copy under /tmp/nvram is gone, so these reads must be answered from the persistent
    // image.
    EXPECT_EQ(sb.setting("router_name"), "velmar");
    EXPECT_FALSE(sb.has_setting("stray"));
}

// The shipped data through the real row: a store reset to factory defaults
// comes up with the LAN and WAN the defaults promise.
TEST(FactoryDefaults, ShippedDataThroughFactoryReset) {
    Sandbox sb;  // holds the shipped defaults
    // The order matters: the first row resets the store to the shipped data, and the second then
    // applies the boot-time steps to it, as a restart after a factory reset would.
    auto r = sb.run({"service", "defaults", "start"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = sb.run({"service", "restore_defaults", "start"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sb.setting("lan_ipaddr"), "192.168.1.1");
    EXPECT_EQ(sb.setting("lan_proto"), "dhcp");
    EXPECT_EQ(sb.setting("wan_proto"), "dhcp");
    // The shipped files hold no http_passwd, and the login comes from the hashes configured in the
    // build.
    EXPECT_EQ(sb.setting("http_username"), FACTORY_HTTP_USERNAME_HASH);
}

}  // namespace
