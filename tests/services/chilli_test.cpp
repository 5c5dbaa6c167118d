// The hotspot daemon (not in Debian): its configuration files and command
// line as whole expected files, the modes and how they hand over, the tunnel
// scripts run as the daemon runs them (iptables state and kernel files after
// each), the provider's registration, and hostile settings that must add no
// directive and write no path.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/harness/test_data.h"

namespace {

using harness::lines_of;
using harness::RunResult;
using harness::Sandbox;
using harness::Settings;
using harness::source_file;
using harness::with;

// Plain mode writes CONF and provider mode writes HOTSS; the tests of both modes check that the
// other file is absent. The daemon gets the path of its mode's file after "-c".
constexpr const char *CONF = "/tmp/chilli/chilli.conf";
constexpr const char *HOTSS = "/tmp/chilli/hotss.conf";
// Unlike the other four files, this one stays in place when the service is stopped.
constexpr const char *USERS = "/tmp/chilli/fonusers.local";
constexpr const char *UP = "/tmp/chilli/ip-up.sh";
constexpr const char *DOWN = "/tmp/chilli/ip-down.sh";

const Settings WAN = {{"wan_proto", "dhcp"}, {"wan_ifname", "eth1"}, {"wan_ipaddr", "198.51.100.2"}};

// A full set for plain mode, with deliberately uneven values: carriage returns in
// chilli_additional, user entries with an extra "=", an empty password or an empty name, and
// allowed hosts given as name, address, network and host with port. The expected data files depend
// on these values, so a change here needs a change there.
Settings plain() {
    return with(WAN, {{"chilli_enable", "1"},
                      {"chilli_interface", "wlan0"},
                      {"chilli_radius", "10.0.0.5"},
                      {"chilli_backup", "radius2.example.net"},
                      {"chilli_pass", "r4diusKey"},
                      {"chilli_url", "https://portal.example.net/login"},
                      {"wan_get_dns", "192.0.2.53 192.0.2.54 192.0.2.55"},
                      {"chilli_uamsecret", "uamS3cret"},
                      {"chilli_uamanydns", "1"},
                      {"chilli_uamallowed", "www.example.org,192.0.2.80,198.51.100.0/24,shop.example.com:8080"},
                      {"chilli_uamdomain", "example.org .example.com"},
                      {"chilli_net", "10.1.0.0/24"},
                      {"chilli_macauth", "1"},
                      {"chilli_macpasswd_default", "quillfen"},
                      {"chilli_802.1Xauth", "1"},
                      {"chilli_radiusnasid", "velmar-1"},
                      {"chilli_additional", "uamport 3990\r\nlease 3600"},
                      {"fon_userlist", "alice=s3cret bob=pa=ss nobody= =x"}});
}

// Leaves chilli_enable unset, so that a test can see provider mode switch it on. The walled-garden
// lists mix commas and blanks, both of which separate entries.
Settings provider() {
    return with(WAN, {{"hotss_enable", "1"},
                      {"hotss_interface", "wlan1"},
                      {"hotss_operatorid", "1234"},
                      {"hotss_locationid", "17"},
                      {"hotss_net", "10.5.0.0/16"},
                      {"hotss_customsplash", "1"},
                      {"hotss_uamenable", "1"},
                      {"hotss_uamallowed", "www.example.org"},
                      {"hotss_uamdomain", "example.org"},
                      {"wan_get_dns", "192.0.2.53"},
                      {"wl0_hwaddr", "00:11:22:33:44:55"},
                      {"jffs_mounted", "1"},
                      {"hotss_radius1", "radius1.hotspot.velmar.net"},
                      {"hotss_radius2", "radius2.hotspot.velmar.net"},
                      {"hotss_portal_host", "portal.hotspot.velmar.net"},
                      {"hotss_register_host", "register.hotspot.velmar.net"},
                      {"hotss_payment_host", "pay.hotspot.velmar.net"},
                      {"hotss_dns_domain", "hotspot.velmar.net"},
                      {"hotss_ssid_prefix", "VelmarHotspot"},
                      {"hotss_walled_garden",
                       "198.18.0.0/17,198.18.128.0/17,198.19.0.0/17 192.0.2.10,192.0.2.11,192.0.2.12,192.0.2.13 "
                       "198.51.100.0/24,203.0.113.0/24,198.19.128.0/24 192.0.2.20,192.0.2.21,192.0.2.22,192.0.2.23 "
                       "198.19.129.0/24,198.19.130.0/24,198.19.131.0/24"},
                      {"hotss_walled_domains", "payments.velmar.net,checkout.velmar.net cards.velmar.net,wallet.velmar.net "
                                               "hotspot.velmar.net,login.velmar.net,support.velmar.net"},
                      {"hotss_secret", "prov1derKey"}});
}

// Puts the shims in place before the service runs, so that neither the daemon nor the registration
// by wget is real. The shim for chilli also records CHILLISTATEDIR, which shows up as a last
// "NAME=value" entry after the arguments. The result is returned unchecked, so callers assert the
// status themselves.
RunResult start(const Sandbox &sb, const Settings &settings) {
    sb.shim("chilli", {.env = {"CHILLISTATEDIR"}});
    sb.shim("wget");
    sb.shim("cron");
    sb.seed(settings);
    return sb.run({"service", "chilli", "start"});
}

std::string mode_of(const Sandbox &sb, const std::string &path) {
    // stat ends its output with a newline, which is cut off here. If the path does not exist the
    // output is empty, and the comparison with a mode such as "600" fails.
    std::string out = sb.run({"stat", "-c", "%a", path}).out;
    return out.substr(0, out.find('\n'));
}

// A file that does not exist gives a text naming its path, so that a comparison fails with a
// readable message. A check that something is not in the file passes on that text as well, so pair
// it with one that expects content.
std::string file(const Sandbox &sb, const char *path) { return sb.read(path).value_or(std::string("(missing) ") + path); }

std::vector<std::string> lines_starting(const std::string &text, const std::string &prefix) {
    std::vector<std::string> out;
    // rfind() from position 0 matches only at the start of the line. The prefix need not be a
    // whole word: "dns" finds both dns1 and dns2, and "con" finds conup as well as condown.
    for (const std::string &l : lines_of(text))
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

TEST(Chilli, PlainModeWritesTheExpectedFilesAndStartsTheDaemon) {
    Sandbox sb;
    RunResult r = start(sb, plain());
    ASSERT_EQ(r.status, 0) << r.err;
    // The files are compared whole, so a directive added, dropped or moved shows up here even if
    // no other test names it.
    EXPECT_EQ(file(sb, CONF), source_file("tests/services/data/chilli/chilli.conf"));
    EXPECT_EQ(file(sb, USERS), source_file("tests/services/data/chilli/fonusers.local"));
    EXPECT_EQ(file(sb, UP), source_file("tests/services/data/chilli/ip-up.sh"));
    EXPECT_EQ(file(sb, DOWN), source_file("tests/services/data/chilli/ip-down.sh"));
    EXPECT_FALSE(sb.exists(HOTSS));
    // These two hold the RADIUS and user passwords, so nobody but the owner may read them. The
    // scripts and directories of the next line need the execute bit too, hence 700.
    for (const char *secret : {CONF, USERS}) EXPECT_EQ(mode_of(sb, secret), "600") << secret;
    for (const char *p : {UP, DOWN, "/tmp/chilli", "/var/run/chilli1"}) EXPECT_EQ(mode_of(sb, p), "700") << p;

    const std::vector<std::vector<std::string>> calls = sb.calls("chilli");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"--statedir=/var/run/chilli1", "--pidfile=/var/run/chilli1/chilli.pid",
                                                  "-c", CONF, "CHILLISTATEDIR=/var/run/chilli1"}));
    EXPECT_TRUE(sb.logged("chillispot: daemon successfully started"));
    // The operator's text loses its carriage returns, in the file and in the setting.
    EXPECT_EQ(sb.setting("chilli_additional"), "uamport 3990\nlease 3600");
    EXPECT_TRUE(sb.logged("published factory value")) << "default MAC password without a warning";
    // This setting marks a plain mode that provider mode switched on. A start by the operator's
    // own choice must not leave it behind, or a later start would take the plain mode for the
    // provider's and turn it off.
    EXPECT_FALSE(sb.has_setting("chilli_def_enable"));
    EXPECT_TRUE(sb.calls("wget").empty());
}

TEST(Chilli, ProviderModeWritesItsFileSwitchesThePlainModeOnAndRegistersOnce) {
    Sandbox sb;
    // One of the two connect scripts exists beforehand and the other does not, so that keeping and
    // creating are both seen in a single start.
    sb.write("/jffs/etc/chilli/con-up.sh", "#!/bin/sh\nlogger up\n");
    sb.board({{"base_mac", "00:11:22:33:44:55"}});
    ASSERT_EQ(start(sb, provider()).status, 0);
    EXPECT_EQ(file(sb, HOTSS), source_file("tests/services/data/chilli/hotss.conf"));
    EXPECT_EQ(mode_of(sb, HOTSS), "600");
    EXPECT_FALSE(sb.exists(CONF));
    EXPECT_EQ(sb.setting("chilli_enable"), "1");
    // Together with chilli_enable at 1 this records that provider mode did the switching. The
    // "provider ended" case of ModesHandOver starts from this pair.
    EXPECT_EQ(sb.setting("chilli_def_enable"), "0");
    EXPECT_EQ(sb.setting("hotss_preconfig"), "1");
    EXPECT_EQ(sb.setting("wl0_ssid"), "VelmarHotspot-1234_17");
    EXPECT_EQ(sb.setting("hotss_remotekey"), "560016724730");
    ASSERT_EQ(sb.calls("wget").size(), 1u);
    // The address appears with hyphens in place of colons, and the key in the query is the same
    // one that was stored in hotss_remotekey.
    EXPECT_EQ(sb.calls("wget")[0],
              (std::vector<std::string>{"-q", "-O", "/dev/null",
                                        "http://register.hotspot.velmar.net/up.php?mac=00-11-22-33-44-55&operator=1234"
                                        "&location=17&remotekey=560016724730"}));
    EXPECT_EQ(sb.calls("cron").size(), 1u) << "the scheduler is started again after the file";
    ASSERT_EQ(sb.calls("chilli").size(), 1u);
    // Index 3 is the file name: the state directory, the pid file and "-c" come before it.
    EXPECT_EQ(sb.calls("chilli")[0][3], HOTSS);
    EXPECT_TRUE(sb.logged("hotspotsystem: daemon successfully started"));
    EXPECT_FALSE(sb.logged("published factory value"));
    // The user's connect script is kept; the missing one is made empty.
    EXPECT_EQ(file(sb, "/jffs/etc/chilli/con-up.sh"), "#!/bin/sh\nlogger up\n");
    EXPECT_EQ(file(sb, "/jffs/etc/chilli/con-down.sh"), "#!/bin/sh\n");
    for (const char *p : {"/jffs/etc/chilli/con-up.sh", "/jffs/etc/chilli/con-down.sh"}) EXPECT_EQ(mode_of(sb, p), "700");
    // Written before the plain mode was switched on: no interface lines yet.
    EXPECT_EQ(file(sb, UP).find("wlan1"), std::string::npos) << file(sb, UP);

    // A second start in the same sandbox finds the stored key and hotss_preconfig at 1. It must
    // therefore neither register again nor put the generated SSID back over the user's new one.
    sb.seed({{"wl0_ssid", "renamed"}});
    ASSERT_EQ(sb.run({"service", "chilli", "start"}).status, 0);
    EXPECT_EQ(sb.calls("wget").size(), 1u) << "a 12-digit key is not registered again";
    EXPECT_EQ(sb.setting("wl0_ssid"), "renamed");
    // By now chilli_enable is 1 from the beginning, so this start writes the interface lines that
    // the first one left out.
    EXPECT_NE(file(sb, UP).find("iptables -t filter -I INPUT -i wlan1 ! -s \"$NET/$MASK\" -j DROP\n"), std::string::npos);
}

TEST(Chilli, RemoteKeyComesFromTheBaseAddressOrItsFallback) {
    struct Case {
        Settings board, settings;
    };
    // The first case sets both addresses to different values and so proves that the board's wins.
    // The second has no board address, and its fallback carries trailing words that must be
    // ignored. Both must yield the same key as the plain address does.
    for (const Case &c : {Case{{{"base_mac", "00:11:22:33:44:55"}}, {{"et0macaddr_safe", "66:77:88:99:AA:BB"}}},
                          Case{{}, {{"et0macaddr_safe", "00:11:22:33:44:55 and more"}}}}) {
        Sandbox sb;
        sb.board(c.board);
        ASSERT_EQ(start(sb, with(provider(), c.settings)).status, 0);
        EXPECT_EQ(sb.setting("hotss_remotekey"), "560016724730");
    }
}

TEST(Chilli, ProviderSsidIsCutAt32BytesOnACharacterBoundary) {
    Sandbox sb;
    // 31 letters, then a two-byte character across the 32nd byte.
    ASSERT_EQ(start(sb, with(provider(), {{"hotss_ssid_prefix", std::string(31, 'a') + "\xc3\xa9"}})).status, 0);
    EXPECT_EQ(sb.setting("wl0_ssid"), std::string(31, 'a'));
    EXPECT_TRUE(sb.logged("SSID is longer than 32 bytes"));
}

TEST(Chilli, PublishedProviderSecretIsKeptButWarnedAbout) {
    Sandbox sb;
    // Only the secret differs from provider(), whose start logs no such warning. The value must
    // still reach the file unchanged, since the daemon has to go on working with it.
    ASSERT_EQ(start(sb, with(provider(), {{"hotss_secret", "wenbaq470"}})).status, 0);
    EXPECT_EQ(lines_starting(file(sb, HOTSS), "radiussecret"), std::vector<std::string>{"radiussecret wenbaq470"});
    EXPECT_TRUE(sb.logged("the provider's shared secret is the published factory value"));
}

// The two modes hand over through chilli_def_enable.
TEST(Chilli, ModesHandOver) {
    struct Case {
        const char *name;
        Settings settings;
        const char *chilli_enable;
        bool runs;
    };
    // The last two cases differ only in chilli_def_enable. When it is "0" and provider mode is
    // off, the plain mode was the provider's doing and is switched off again; when it is not set,
    // the plain mode belongs to the operator and runs.
    const Case cases[] = {
        {"neither mode", {{"chilli_enable", "0"}, {"hotss_enable", "0"}, {"chilli_def_enable", "0"}}, "0", false},
        {"provider ended", {{"chilli_enable", "1"}, {"hotss_enable", "0"}, {"chilli_def_enable", "0"}}, "0", false},
        {"plain mode of the operator", {{"chilli_enable", "1"}, {"hotss_enable", "0"}}, "1", true},
    };
    for (const Case &c : cases) {
        Sandbox sb;
        ASSERT_EQ(start(sb, with(plain(), c.settings)).status, 0) << c.name;
        EXPECT_EQ(sb.setting("chilli_enable"), c.chilli_enable) << c.name;
        // The marker is used up by the hand-over. If it stayed, it would also end a plain mode
        // that the operator switches on later.
        EXPECT_FALSE(sb.has_setting("chilli_def_enable")) << c.name;
        EXPECT_EQ(sb.exists(CONF), c.runs) << c.name;
        EXPECT_EQ(sb.exists(UP), c.runs) << c.name;
        EXPECT_EQ(sb.calls("chilli").size(), c.runs ? 1u : 0u) << c.name;
    }
}

TEST(Chilli, RunningDaemonRereadsInsteadOfASecondStart) {
    Sandbox sb;
    // The running copy must exist before start() so that the service finds it. Its configuration
    // is still written, because SIGHUP makes the daemon read the file again.
    sb.fake_daemon("chilli");
    ASSERT_EQ(start(sb, plain()).status, 0);
    EXPECT_TRUE(sb.calls("chilli").empty());
    // The daemon records the signal when it handles it, after the start returned.
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.signals("chilli").empty(); }));
    EXPECT_EQ(sb.signals("chilli"), std::vector<int>{SIGHUP});
    EXPECT_TRUE(sb.exists(CONF));
}

TEST(Chilli, StopRemovesTheFilesOnlyWhenADaemonRan) {
    for (bool running : {false, true}) {
        Sandbox sb;
        for (const char *p : {CONF, HOTSS, UP, DOWN, USERS}) sb.write(p, "x\n");
        // The -1 is only a placeholder: pid is read solely inside the branch for a running daemon.
        pid_t pid = running ? sb.fake_daemon("chilli") : -1;
        ASSERT_EQ(sb.run({"service", "chilli", "stop"}).status, 0);
        // Without a running daemon the stop must leave the files alone, so the expectation is
        // simply the opposite of running.
        for (const char *p : {CONF, HOTSS, UP, DOWN}) EXPECT_EQ(sb.exists(p), !running) << p << " running " << running;
        EXPECT_TRUE(sb.exists(USERS));
        if (running) {
            EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(pid); })) << "the daemon still runs";
        }
    }
}

// The DNS servers handed to the clients, by mode and by what is usable.
TEST(Chilli, DnsLinesFollowTheFirstUsableSource) {
    const Settings none = {{"wan_get_dns", ""}, {"wan_dns", ""}, {"chilli_dns1", ""}, {"sv_localdns", "0.0.0.0"},
                           {"altdns1", "192.0.2.9"}};
    struct Case {
        const char *name;
        Settings base, settings;
        const char *file;
        std::vector<std::string> dns;
    };
    // The numbers in dns1 and dns2 belong to the source and not to the position: altdns1 alone
    // comes out as dns2, with no dns1 before it. It is also passed over once a WAN server is
    // usable, as in "static WAN servers". Provider mode does not use it at all, so the same
    // settings give no line there.
    const Case cases[] = {
        {"own server and the local one", plain(), {{"chilli_dns1", "192.0.2.1"}, {"sv_localdns", "192.0.2.2"}}, CONF,
         {"dns1 192.0.2.1", "dns2 192.0.2.2"}},
        {"static WAN servers", plain(), with(none, {{"wan_dns", "192.0.2.7"}}), CONF, {"dns1 192.0.2.7"}},
        {"peer's hostile word", plain(), {{"wan_get_dns", "192.0.2.53 x\nipup"}}, CONF, {"dns1 192.0.2.53"}},
        {"plain: only the alternative", plain(), none, CONF, {"dns2 192.0.2.9"}},
        {"provider: nothing without the local one", provider(), none, HOTSS, {}},
    };
    for (const Case &c : cases) {
        Sandbox sb;
        ASSERT_EQ(start(sb, with(c.base, c.settings)).status, 0) << c.name;
        EXPECT_EQ(lines_starting(file(sb, c.file), "dns"), c.dns) << c.name;
    }
}

// Values that would end their line, or are not of their kind, are left out
// with a log line: no script, walled-garden entry or other directive slips in.
TEST(Chilli, HostileSettingsAddNoDirective) {
    // Most values carry a line break followed by a directive of their own, such as ipup or conup.
    // Written as they are, they would make the daemon run another script or open the walled
    // garden.
    const Settings hostile = {
        {"chilli_url", "https://portal.example.net/\nipup /tmp/evil.sh"},
        {"chilli_pass", "k\nconup /tmp/evil.sh"},
        {"chilli_uamallowed", "www.example.org\nuamallowed 0.0.0.0/0,evil entry,10.0.0.0/8"},
        {"chilli_uamdomain", "example.org\nuamallowed"},
        {"chilli_radiusnasid", "nas\nipdown /tmp/evil.sh"},
        {"chilli_net", "10.1.0.0/24\ncondown /tmp/evil.sh"},
        {"chilli_macpasswd", "m\ripup /tmp/evil.sh"},
        {"chilli_interface", "../../../tmp/x"},
        {"fon_userlist", "eve=x\nipup alice=s3cret"},
    };
    Sandbox sb;
    ASSERT_EQ(start(sb, with(plain(), hostile)).status, 0);
    const std::string conf = file(sb, CONF);
    // The whole list is compared: the service's own ipup line must be there, and it must be the
    // only one.
    EXPECT_EQ(lines_starting(conf, "ipup"), std::vector<std::string>{"ipup /tmp/chilli/ip-up.sh"}) << conf;
    EXPECT_EQ(lines_starting(conf, "ipdown"), std::vector<std::string>{"ipdown /tmp/chilli/ip-down.sh"});
    EXPECT_TRUE(lines_starting(conf, "con").empty()) << conf;
    EXPECT_EQ(lines_starting(conf, "uamallowed"), std::vector<std::string>{"uamallowed 10.0.0.0/8"});
    EXPECT_TRUE(lines_starting(conf, "uamdomain").empty());
    EXPECT_EQ(conf.find("evil"), std::string::npos) << conf;
    // The blank in "net " keeps the check to that directive and away from longer names that begin
    // the same way.
    for (const char *gone : {"uamserver", "radiussecret", "radiusnasid", "net ", "macpasswd", "dhcpif"})
        EXPECT_TRUE(lines_starting(conf, gone).empty()) << gone << "\n" << conf;
    for (const char *setting : {"chilli_url", "chilli_pass", "chilli_radiusnasid", "chilli_net", "chilli_interface"})
        EXPECT_TRUE(sb.logged(setting)) << setting;
    // The list is split at blanks, giving "eve=x", a line break and "ipup" as one entry, and
    // "alice=s3cret" as the next. The first is refused for its line break; the second is written
    // with a colon in place of the "=".
    EXPECT_EQ(file(sb, USERS), "alice:s3cret\n");
    // The interface that is no name reaches no script line and no path.
    const std::string up = file(sb, UP);
    EXPECT_EQ(up.find("tmp/x"), std::string::npos) << up;
    // The script normally writes to a kernel path built from the interface name. With "../" in the
    // name that path would lead elsewhere, so the line must be left out altogether.
    EXPECT_EQ(up.find("rp_filter"), std::string::npos) << up;
}

TEST(Chilli, HostileProviderIdsAreEncodedAndLeftOutOfTheFile) {
    Sandbox sb;
    ASSERT_EQ(start(sb, with(provider(), {{"hotss_operatorid", "1234\nipup /tmp/evil.sh"},
                                          {"hotss_locationid", "17&remotekey=1 `reboot`"},
                                          {"hotss_customuam", "evil.example.net/x\nuamallowed 0.0.0.0/0"},
                                          {"hotss_walled_garden", "192.0.2.10\nipup,192.0.2.11 host:99999,/tmp/evil.sh"},
                                          {"hotss_walled_domains", "a.example\nipup,b.example evil/x,c.example"}}))
                  .status,
              0);
    const std::string conf = file(sb, HOTSS);
    EXPECT_EQ(conf.find("evil"), std::string::npos) << conf;
    EXPECT_TRUE(lines_starting(conf, "radiusnasid").empty());
    EXPECT_TRUE(lines_starting(conf, "uamhomepage").empty());
    // The custom address holds a line break and is refused, and the login page is then built from
    // hotss_portal_host.
    EXPECT_EQ(lines_starting(conf, "uamserver"),
              std::vector<std::string>{"uamserver https://portal.hotspot.velmar.net/customer/hotspotlogin.php"});
    EXPECT_EQ(lines_starting(conf, "ipup").size(), 1u);
    // The walled garden keeps its valid entries only.
    EXPECT_EQ(lines_starting(conf, "uamallowed 192.0.2"), std::vector<std::string>{"uamallowed 192.0.2.11"}) << conf;
    // The first domain comes from hotss_uamdomain and not from the walled list. From that list
    // "a.example" falls with its line break and "evil/x" with its slash.
    EXPECT_EQ(lines_starting(conf, "uamdomain"),
              (std::vector<std::string>{"uamdomain example.org", "uamdomain b.example", "uamdomain c.example"}))
        << conf;
    EXPECT_TRUE(sb.logged("hotss_walled_garden: an entry that is no host, address or network is left out"));
    EXPECT_TRUE(sb.logged("hotss_walled_domains: an entry that is no domain is left out"));
    ASSERT_EQ(sb.calls("wget").size(), 1u);
    const std::string url = sb.calls("wget")[0].back();
    // With "&" sent as %26 and "=" as %3D, the location cannot add a remotekey parameter ahead of
    // the real one, and the line break arrives as %0A.
    EXPECT_NE(url.find("&operator=1234%0Aipup%20%2Ftmp%2Fevil.sh&location=17%26remotekey%3D1%20%60reboot%60&remotekey="),
              std::string::npos)
        << url;
}

// The scripts as the daemon runs them: DEV, NET and MASK in the environment,
// iptables and the kernel's files for real.
class ChilliScripts : public ::testing::Test {
protected:
    // The service runs first and writes the scripts; the interface they act on is made afterwards
    // as one end of a veth pair. A failed ASSERT here leaves only this function, so the test body
    // would still go on.
    void start_with(const Settings &s) {
        ASSERT_EQ(start(sb, s).status, 0);
        ASSERT_EQ(sb.run({"ip", "link", "add", "wlan0", "type", "veth", "peer", "name", "wlan0p"}).status, 0);
        // Starting from 0 makes a later 1 proof that the script wrote it, whatever default the
        // kernel gives a new interface.
        ASSERT_EQ(sb.sh("echo 0 > /proc/sys/net/ipv4/conf/wlan0/rp_filter").status, 0);
    }
    RunResult run(const char *script) {
        return sb.run({"/bin/sh", script}, {{"DEV", "tun0"}, {"NET", "10.1.0.0"}, {"MASK", "255.255.255.0"}});
    }
    // The rules of a table as iptables-save lists them.
    std::vector<std::string> rules(const char *table) {
        // Keeping the "-A" lines drops the table header and the chain lines with their counters,
        // which would differ between runs.
        return lines_starting(sb.run({"iptables-save", "-t", table}).out, "-A");
    }
    std::string rp_filter() { return sb.run({"cat", "/proc/sys/net/ipv4/conf/wlan0/rp_filter"}).out; }
    Sandbox sb;
};

TEST_F(ChilliScripts, UpOpensTheTunnelAndNatsTheHotspotDownUndoesIt) {
    start_with(plain());
    for (int round = 0; round < 2; ++round) {  // a second up replaces, never doubles
        run(UP);
        // The order is part of the expectation. The DROP stands first in INPUT and catches packets
        // on wlan0 whose source lies outside the hotspot's network; /24 is how iptables lists the
        // mask 255.255.255.0.
        EXPECT_EQ(rules("filter"), (std::vector<std::string>{"-A INPUT ! -s 10.1.0.0/24 -i wlan0 -j DROP",
                                                             "-A INPUT -i tun0 -j ACCEPT", "-A FORWARD -o tun0 -j ACCEPT",
                                                             "-A FORWARD -i tun0 -j ACCEPT"}));
        EXPECT_EQ(rules("nat"),
                  std::vector<std::string>{"-A POSTROUTING -s 10.1.0.0/24 -o eth1 -j SNAT --to-source 198.51.100.2"});
    }
    EXPECT_EQ(rp_filter(), "1\n");
    // A single down after two ups must empty both tables, which works only if the second up left
    // no duplicate rules.
    run(DOWN);
    EXPECT_TRUE(rules("filter").empty());
    EXPECT_TRUE(rules("nat").empty());
}

TEST_F(ChilliScripts, WithoutAWanTheHotspotIsMasqueradedOnTheBridgeNotFiltered) {
    // Two things change at once: with no WAN there is no address for SNAT, so MASQUERADE is
    // expected, and on br0 the source filter on the interface must be absent.
    start_with(with(plain(), {{"wan_proto", "disabled"}, {"chilli_interface", "br0"}}));
    run(UP);
    EXPECT_EQ(rules("filter"), (std::vector<std::string>{"-A INPUT -i tun0 -j ACCEPT", "-A FORWARD -o tun0 -j ACCEPT",
                                                         "-A FORWARD -i tun0 -j ACCEPT"}));
    EXPECT_EQ(rules("nat"), std::vector<std::string>{"-A POSTROUTING -s 10.1.0.0/24 -j MASQUERADE"});
    // start_with() creates wlan0 and no br0, so this line is looked for in the script's text and
    // not in the kernel's file.
    EXPECT_NE(file(sb, UP).find("echo 1 > /proc/sys/net/ipv4/conf/br0/rp_filter\n"), std::string::npos);
    run(DOWN);
    EXPECT_TRUE(rules("filter").empty());
    EXPECT_TRUE(rules("nat").empty());
}

TEST_F(ChilliScripts, LoggingTargetsAreTheFirewallsOwn) {
    start_with(with(plain(), {{"log_enable", "1"}, {"log_level", "2"}}));
    // iptables refuses a jump to a chain that does not exist. The test does not start the
    // firewall, so it has to create both chains before the script runs.
    ASSERT_EQ(sb.sh("iptables -N logaccept && iptables -N logdrop").status, 0);
    run(UP);
    EXPECT_EQ(rules("filter"), (std::vector<std::string>{"-A INPUT ! -s 10.1.0.0/24 -i wlan0 -j logdrop",
                                                         "-A INPUT -i tun0 -j logaccept", "-A FORWARD -o tun0 -j logaccept",
                                                         "-A FORWARD -i tun0 -j logaccept"}));
    run(DOWN);
    // The two chains still exist after the down, but a chain without rules has no "-A" line, so
    // the list is empty.
    EXPECT_TRUE(rules("filter").empty());
}

}  // namespace
