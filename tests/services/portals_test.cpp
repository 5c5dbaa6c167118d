// Captive portal gateways (the daemons are not in Debian): wifidog's and
// nodogsplash's files as whole expected files and their variants, the
// launches (recording shims), the authentication server's FORWARD rule as the
// kernel holds it, and a reader of the files' blocks that hostile settings
// must leave whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/harness/test_data.h"

namespace {

using harness::Settings;
using harness::source_file;
using harness::with;
using Calls = std::vector<std::vector<std::string>>;

// Starts the two captive portal services from settings and checks the files they write, the calls
// their daemons get and the FORWARD rules. gateway() and splash() are the baselines, over which a
// test lays its changes; the fixtures' start() seeds them and runs the service row. A recording
// shim stands in for each daemon, while iptables is asked for what the kernel holds.
// read_structure() turns a written file into blocks and directives, so the hostile tests can
// compare what the file means and not just search its text.
constexpr const char *WD_CONF = "/tmp/wifidog/wifidog.conf";
// The file the service generates. The daemon is given this path unless the user has a file of his
// own under /jffs.
constexpr const char *ND_CONF = "/tmp/nodogsplash.conf";

// Both daemons' grammar as far as a setting could change it: "NAME {" opens
// a block, "}" closes it, every other line is "Keyword value" (blank or tab)
// holding no brace, quote or backslash; '#' lines are comments.
struct Directive {
    // block is empty for a line outside any block, and value is empty for a keyword standing
    // alone.
    std::string block, keyword, value;
};
// Both lists keep the file's order and its repeats, so a comparison with an expected list also
// notices a moved or doubled entry.
struct Structure {
    // Starts as true and is only ever narrowed, so one bad line marks the whole file for good.
    bool whole = true;
    std::vector<std::string> blocks;
    std::vector<Directive> directives;

    // Wants the block's full heading, such as "FirewallRuleSet known-users"; an empty name gives
    // the directives outside the blocks. Two blocks with the same heading would be read as one.
    std::vector<std::string> keywords_in(const std::string &block) const {
        std::vector<std::string> out;
        for (const Directive &d : directives)
            if (d.block == block) out.push_back(d.keyword);
        return out;
    }
    // Counts over all blocks, and both texts must match in full.
    int count(const std::string &keyword, const std::string &value) const {
        return static_cast<int>(std::count_if(directives.begin(), directives.end(), [&](const Directive &d) {
            return d.keyword == keyword && d.value == value;
        }));
    }
};

// Reads line by line and remembers at most one open block. It does not stop at a bad line: whole
// turns false and reading goes on, so the lists stay useful in a failure message.
Structure read_structure(const std::string &text) {
    Structure s;
    std::string block;
    bool inside = false;
    for (const std::string &line : harness::lines_of(text)) {
        // A line of blanks has no first other character and the search returns npos. The minimum
        // caps that at the line's length, so two blanks give substr(2), an empty text, where npos
        // would throw.
        std::string bare = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
        if (bare.empty() || bare[0] == '#') continue;
        // Just a brace alone on its line closes a block. A brace followed by more text falls
        // through to the directive branch and fails there.
        if (bare == "}") {
            // A closing brace with no block open makes the file bad.
            s.whole = s.whole && inside;
            inside = false;
            block.clear();
        } else if (bare.size() > 2 && bare.ends_with(" {")) {
            s.whole = s.whole && !inside;  // no block nests in these files
            inside = true;
            // Cuts the blank and the brace: "AuthServer {" has 12 characters and leaves the 10 of
            // "AuthServer".
            block = bare.substr(0, bare.size() - 2);
            s.blocks.push_back(block);
        } else {
            // A brace, quote or backslash left inside a line means that a setting got through
            // unchecked.
            s.whole = s.whole && bare.find_first_of("{}\"'\\") == std::string::npos;
            // Splits at the first blank or tab, so "GatewayName", a tab and "Cafe Net" gives the
            // value "Cafe Net" with its own blank kept.
            size_t sep = bare.find_first_of(" \t");
            s.directives.push_back(
                {block, bare.substr(0, sep), sep == std::string::npos ? "" : bare.substr(sep + 1)});
        }
    }
    // A block still open at the end of the file counts as broken too.
    s.whole = s.whole && !inside;
    return s;
}

// A part may span several lines, which is how the tables pin a line's neighbours and so its place
// in the file.
bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// --- wifidog ------------------------------------------------------------------

Settings gateway() {
    // wd_extiface differs from wan_ifname on purpose: eth9 or eth1 in the file tells which of the
    // two was used.
    return {{"wd_enable", "1"},
            {"wd_gwid", "portal-1"},
            {"router_name", "velmar"},
            {"wan_proto", "dhcp"},
            {"wan_ifname", "eth1"},
            {"wd_extiface", "eth9"},
            {"wd_iface", "br0"},
            {"wd_gwport", "2060"},
            {"wd_httpdcon", "10"},
            {"wd_httpdname", "WiFiDog"},
            {"wd_interval", "60"},
            {"wd_timeout", "5"},
            {"wd_maclist", "00:11:22:33:44:55,66:77:88:99:aa:bb"},
            {"wd_hostname", "10.0.0.5"},
            {"wd_sslavailable", "1"},
            {"wd_sslport", "443"},
            {"wd_httpport", "80"},
            {"wd_path", "/wifidog/"},
            {"wd_auth", "0"}};
}

class Wifidog : public ::testing::Test {
protected:
    // Has to be in place before the first start, which would otherwise find no wifidog to run.
    void SetUp() override { sb.shim("wifidog"); }
    harness::RunResult start(const Settings &settings) const {
        sb.seed(settings);
        return sb.run({"service", "wifidog", "start"});
    }
    // A missing file becomes a text that no expected file equals, so the comparison fails with a
    // clear message.
    std::string conf() const { return sb.read(WD_CONF).value_or("(missing)"); }
    // The FORWARD chain's rules as the kernel has them.
    std::vector<std::string> forward_rules() const {
        harness::RunResult r = sb.run({"iptables", "-S", "FORWARD"});
        // A listing that failed would look like a chain without rules, which several tests expect,
        // so the failure is reported here.
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> rules;
        // Keeps the rules and skips the chain's policy line, which begins with -P.
        for (const std::string &line : harness::lines_of(r.out))
            if (line.rfind("-A FORWARD ", 0) == 0) rules.push_back(line);
        return rules;
    }
    harness::Sandbox sb;
};

TEST_F(Wifidog, WritesTheExpectedFileSecretTightStartsAndOpensTheAuthServerOnce) {
    // Started twice on purpose: the second start must find the rule of the first and not add
    // another.
    ASSERT_EQ(start(gateway()).status, 0);
    ASSERT_EQ(start(gateway()).status, 0);
    EXPECT_EQ(conf(), source_file("tests/services/data/portals/wifidog.conf"));
    EXPECT_EQ(sb.calls("wifidog"), (Calls{{"-c", WD_CONF}, {"-c", WD_CONF}}));
    // One rule after two starts. The /32 is how iptables prints a single address.
    EXPECT_EQ(forward_rules(), std::vector<std::string>{"-A FORWARD -d 10.0.0.5/32 -i br0 -j ACCEPT"});
    struct stat st {};
    // An assertion, because after a failed stat the mode would be a meaningless 0.
    ASSERT_EQ(stat(sb.host_path(WD_CONF).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds the portal's password";
    ASSERT_EQ(stat(sb.host_path("/tmp/wifidog").c_str(), &st), 0);
    // Others can list this folder but not enter it, as they lack the execute bit.
    EXPECT_EQ(st.st_mode & 0777, 0744u);
}

// The switch is looked at before any effect: no file, no daemon and no opening in the firewall.
TEST_F(Wifidog, OffStartsNothing) {
    ASSERT_EQ(start(with(gateway(), {{"wd_enable", "0"}})).status, 0);
    EXPECT_FALSE(sb.exists(WD_CONF));
    EXPECT_TRUE(sb.calls("wifidog").empty());
    EXPECT_TRUE(forward_rules().empty());
}

// changes is laid over gateway(), so a case names just the settings it is about.
struct WifidogCase {
    const char *name;
    Settings changes;
    std::vector<std::string> present;  // parts of the file
    std::vector<std::string> auth_server;  // the AuthServer block's keywords in order
};

// What the block holds while wd_auth is 0. Most cases expect this list, and the login cases add
// their keywords between HTTPPort and Path.
const std::vector<std::string> PLAIN_SERVER = {"Hostname", "SSLAvailable", "SSLPort", "HTTPPort", "Path"};

// A plain test without the fixture, because each case makes its own sandbox.
TEST(WifidogLines, SettingsShapeTheirLines) {
    // Parts that run over a line break fix the order of neighbours. In the case of credentials
    // without login nothing is listed as present; its weight lies on the keyword list, which must
    // hold no HTTPD entry although name, realm and password are set.
    const WifidogCase cases[] = {
        {"empty id takes the router name", {{"wd_gwid", ""}}, {"GatewayID velmar\nExternalInterface eth1\n"}, PLAIN_SERVER},
        {"no WAN takes the configured outside interface", {{"wan_proto", "disabled"}},
         {"\nExternalInterface eth9\nGatewayInterface br0\n"}, PLAIN_SERVER},
        {"SSL off", {{"wd_sslavailable", "0"}}, {"\nSSLAvailable no\n"}, PLAIN_SERVER},
        {"login without realm",
         {{"wd_auth", "1"}, {"wd_realm", ""}, {"wd_username", "bob"}, {"wd_password", "s3cret#1"}},
         {"\nHTTPPort 80\nHTTPDUserName bob\nHTTPDPassword s3cret#1\nPath /wifidog/\n}\n"},
         {"Hostname", "SSLAvailable", "SSLPort", "HTTPPort", "HTTPDUserName", "HTTPDPassword", "Path"}},
        {"login with realm",
         {{"wd_auth", "1"}, {"wd_realm", "Guest Zone"}, {"wd_username", "bob"}, {"wd_password", "pw"}},
         {"\nHTTPDRealm Guest Zone\nHTTPDUserName bob\n"},
         {"Hostname", "SSLAvailable", "SSLPort", "HTTPPort", "HTTPDRealm", "HTTPDUserName", "HTTPDPassword", "Path"}},
        {"credentials without login stay out", {{"wd_realm", "Zone"}, {"wd_username", "bob"}, {"wd_password", "pw"}},
         {}, PLAIN_SERVER},
        {"message file after the trusted list", {{"wd_messagefile", "/www/msg.html"}},
         {"\nTrustedMACList 00:11:22:33:44:55,66:77:88:99:aa:bb\nHtmlMessageFile /www/msg.html\nAuthServer {\n"},
         PLAIN_SERVER},
    };
    for (const WifidogCase &c : cases) {
        harness::Sandbox box;  // settings of an earlier case must not linger
        box.shim("wifidog");
        box.seed(with(gateway(), c.changes));
        ASSERT_EQ(box.run({"service", "wifidog", "start"}).status, 0) << c.name;
        const std::string text = box.read(WD_CONF).value_or("(missing)");
        for (const std::string &part : c.present) EXPECT_TRUE(has(text, part)) << c.name << ": " << part << "\n" << text;
        Structure s = read_structure(text);
        EXPECT_TRUE(s.whole) << c.name;
        // Compared as an ordered list, so a login line at the wrong place fails just like a
        // missing one.
        EXPECT_EQ(s.keywords_in("AuthServer"), c.auth_server) << c.name << "\n" << text;
        // The AuthServer block and four rule sets: validating, known, unknown and locked users. No
        // setting in the table changes that number.
        EXPECT_EQ(s.blocks.size(), 5u) << c.name;
    }
}

TEST_F(Wifidog, OwnRuleSetsReplaceTheDefaultOnesAsWritten) {
    // The braces, the comment and the indentation would be refused in an ordinary value; this
    // setting is copied as it stands.
    const std::string own = "FirewallRuleSet known-users {\n  FirewallRule allow tcp port 443 # web only\n}\n";
    ASSERT_EQ(start(with(gateway(), {{"wd_config", own}})).status, 0);
    std::string expected = source_file("tests/services/data/portals/wifidog.conf");
    // Keeps the expected file up to its first rule set and puts the user's text in place of
    // everything after. The default sets must be gone, not followed by the user's.
    expected = expected.substr(0, expected.find("FirewallRuleSet")) + own;
    EXPECT_EQ(conf(), expected);
}

TEST_F(Wifidog, FileThatCannotBeWrittenStartsNothing) {
    // A folder at the file's path makes the writing fail even for root, whom file modes would not
    // stop.
    ASSERT_EQ(sb.sh(std::string("mkdir -p ") + WD_CONF).status, 0);
    // The service still ends with 0; the failure is told by the log.
    ASSERT_EQ(start(gateway()).status, 0);
    EXPECT_TRUE(sb.calls("wifidog").empty());
    // The firewall is not opened for a portal that does not start.
    EXPECT_TRUE(forward_rules().empty());
    EXPECT_TRUE(sb.logged("wifidog: not started: cannot write " + std::string(WD_CONF)));
}

// Line breaks, quotes and braces in every kind of value, and the open-all
// rule smuggled into a URL and a list: no block opens or closes, no
// directive is added, the password never reaches the log.
TEST_F(Wifidog, HostileSettingsLeaveTheBlocksWholeAndAddNoDirective) {
    // Hung onto several values below, so that its count in the finished file shows whether one of
    // them got through.
    const std::string rule = "FirewallRule allow to 0.0.0.0/0";
    // Each value is bad in its own way for its kind. The list begins with a proper address and the
    // port with a proper number, so a check that looks at the beginning alone would let them pass.
    const Settings hostile = {
        {"wd_gwid", "gw\n" + rule},
        {"wd_gwport", "2060\nGatewayPort 80"},
        {"wd_httpdname", "Dog\"\n}\nFirewallRuleSet unknown-users {"},
        {"wd_maclist", "00:11:22:33:44:55," + rule},
        {"wd_messagefile", "/www/m.html\nAuthServer {"},
        {"wd_hostname", "auth.example.net}\n" + rule},
        {"wd_path", "/wifidog/\r\n" + rule},
        {"wd_auth", "1"},
        {"wd_realm", "Zone {"},
        {"wd_username", "bob\""},
        {"wd_password", "s3cr3tZ\n}\n" + rule},
        {"wd_iface", "br0 }"},
    };
    ASSERT_EQ(start(with(gateway(), hostile)).status, 0);
    const std::string text = conf();
    Structure s = read_structure(text);
    EXPECT_TRUE(s.whole) << text;
    // The five usual blocks in their usual order: a smuggled heading would add a sixth or repeat a
    // name.
    EXPECT_EQ(s.blocks, (std::vector<std::string>{"AuthServer", "FirewallRuleSet validating-users",
                                                  "FirewallRuleSet known-users", "FirewallRuleSet unknown-users",
                                                  "FirewallRuleSet locked-users"}))
        << text;
    // Two are the default rule sets' own. One more would be a smuggled rule.
    EXPECT_EQ(s.count("FirewallRule", "allow to 0.0.0.0/0"), 2) << text;
    // What is left outside the blocks comes from settings that were not touched. The lines for the
    // bad identity, interface, port, name, list and message file are missing as a whole, not
    // shortened.
    EXPECT_EQ(s.keywords_in(""), (std::vector<std::string>{"ExternalInterface", "HTTPDMaxConn", "CheckInterval",
                                                           "ClientTimeout"}))
        << text;
    // The login is switched on, yet its lines are missing, since realm, name and password are all
    // refused. Hostname and Path go the same way.
    EXPECT_EQ(s.keywords_in("AuthServer"), (std::vector<std::string>{"SSLAvailable", "SSLPort", "HTTPPort"})) << text;
    for (const char *said :
         {"wd_gwid is no valid single word, GatewayID left out", "wd_gwport is no valid port",
          "wd_httpdname is no valid", "wd_maclist is no valid list", "wd_messagefile is no valid path",
          "wd_hostname is no valid host name", "wd_path is no valid path", "wd_realm is no valid one-line text",
          "wd_username is no valid", "wd_password is no valid single word, HTTPDPassword left out",
          "wd_iface is no valid interface name"})
        EXPECT_TRUE(sb.logged(said)) << said;
    // The password's first part is a distinctive word, so finding it in any line proves that the
    // value was logged.
    for (const std::string &line : sb.log_lines()) EXPECT_FALSE(has(line, "s3cr3tZ")) << line;
    // Refused values cost their own lines and not the portal: the daemon is still started.
    EXPECT_EQ(sb.calls("wifidog").size(), 1u);
    EXPECT_TRUE(forward_rules().empty()) << "a rule for a bad interface or server";
}

// --- nodogsplash --------------------------------------------------------------

Settings splash() {
    // Pages, port and limits are not set here, so the expected file shows the service's defaults
    // for them, such as splash.html and port 2050.
    return {{"ND_enable", "1"},
            {"lan_ifname", "br0"},
            {"ND_ExcludePorts", "8080 25"},
            {"ND_GatewayName", "Cafe Net"},
            {"ND_DocumentRoot", "/www/splash"},
            {"ND_HomePage", "http://example.net/"},
            {"ND_ForcedRedirect", "0"}};
}

class Splashd : public ::testing::Test {
protected:
    // Here the row and the daemon have different names: the service is splashd and the program it
    // runs is nodogsplash.
    void SetUp() override { sb.shim("nodogsplash"); }
    harness::RunResult start(const Settings &settings) const {
        sb.seed(settings);
        return sb.run({"service", "splashd", "start"});
    }
    std::string conf() const { return sb.read(ND_CONF).value_or("(missing)"); }
    harness::Sandbox sb;
};

TEST_F(Splashd, WritesTheExpectedFileWithTheDefaultsAndStarts) {
    ASSERT_EQ(start(splash()).status, 0);
    // The whole file is compared, which also fixes the default values and the order that the cases
    // below rely on.
    EXPECT_EQ(conf(), source_file("tests/services/data/portals/nodogsplash.conf"));
    EXPECT_EQ(sb.calls("nodogsplash"), (Calls{{"-c", ND_CONF}}));
    EXPECT_TRUE(sb.logged("nodogsplash: nocatsplash daemon successfully started"));
}

TEST_F(Splashd, OffStartsNothing) {
    ASSERT_EQ(start(with(splash(), {{"ND_enable", "0"}})).status, 0);
    EXPECT_FALSE(sb.exists(ND_CONF));
    EXPECT_TRUE(sb.calls("nodogsplash").empty());
}

// A case may fill just one of the two lists. Both hold fragments, so a keyword in absent rules out
// its line with whatever value.
struct SplashCase {
    const char *name;
    Settings changes;
    std::vector<std::string> present, absent;  // parts of the file
};

TEST(SplashdLines, SettingsShapeTheirLines) {
    const SplashCase cases[] = {
        {"own interface", {{"ND_ifname", "wlan0"}}, {"#\nGatewayInterface\twlan0\nFirewallRuleSet"}, {}},
        {"range without mask", {{"ND_GatewayIPRange", "10.1.0.0"}}, {}, {"GatewayIPRange"}},
        {"range with mask", {{"ND_GatewayIPRange", "10.1.0.0"}, {"ND_GatewayIPRange_mask", "16"}},
         {"\nGatewayName\tCafe Net\nGatewayIPRange\t10.1.0.0/16\nWebRoot\t/www/splash\n"}, {}},
        {"range 0.0.0.0", {{"ND_GatewayIPRange", "0.0.0.0"}, {"ND_GatewayIPRange_mask", "16"}}, {}, {"GatewayIPRange"}},
        {"own address", {{"ND_GatewayAddr", "192.168.1.1"}}, {"\nGatewayName\tCafe Net\nGatewayAddress\t192.168.1.1\n"}, {}},
        {"address 0.0.0.0", {{"ND_GatewayAddr", "0.0.0.0"}}, {}, {"GatewayAddress"}},
        {"forced redirect", {{"ND_ForcedRedirect", "1"}},
         {"\nSplashPage\tsplash.html\nRedirectURL\thttp://example.net/\nGatewayPort\t2050\n"}, {}},
        {"forced redirect without home page", {{"ND_ForcedRedirect", "1"}, {"ND_HomePage", ""}}, {}, {"RedirectURL"}},
        {"own pages and limits",
         {{"ND_StatusPage", "st.html"}, {"ND_SplashPage", "hi.html"}, {"ND_GatewayPort", "2051"},
          {"ND_MaxClients", "20"}, {"ND_PreAuthIdleTimeout", "10"}, {"ND_LoginTimeout", "45"},
          {"ND_CheckInterval", "300"}, {"ND_dl", "1000"}, {"ND_ul", "200"}},
         {"\nStatusPage\tst.html\nSplashPage\thi.html\nGatewayPort\t2051\nMaxClients\t20\nPreAuthIdleTimeout\t10\n"
          "AuthIdleTimeout\t45\nCheckInterval\t300\nTrafficControl yes\nDownloadLimit\t1000\nUploadLimit\t200\n"},
         {}},
        {"allowed clients last", {{"ND_MACWhiteList", "00:11:22:33:44:55"}},
         {"\nUploadLimit\t0\nAllowedMACList\t00:11:22:33:44:55\n"}, {}},
    };
    for (const SplashCase &c : cases) {
        harness::Sandbox box;  // settings of an earlier case must not linger
        box.shim("nodogsplash");
        box.seed(with(splash(), c.changes));
        // A failure here ends the whole test, so the cases after it do not run; the checks below
        // let the loop go on.
        ASSERT_EQ(box.run({"service", "splashd", "start"}).status, 0) << c.name;
        const std::string text = box.read(ND_CONF).value_or("(missing)");
        for (const std::string &part : c.present) EXPECT_TRUE(has(text, part)) << c.name << ": " << part << "\n" << text;
        for (const std::string &part : c.absent) EXPECT_FALSE(has(text, part)) << c.name << ": " << part << "\n" << text;
    }
}

// The generated file is still written beside the user's, but the daemon gets the user's path.
TEST_F(Splashd, UsersOwnFileOnTheFlashIsTheOneStarted) {
    const std::string own = "/jffs/etc/nodogsplash/nodogsplash.conf";
    // The flash folder is mounted as a memory file system first, so the user's file can be made in
    // it.
    ASSERT_EQ(sb.sh("mount -t tmpfs none /jffs && mkdir -p /jffs/etc/nodogsplash").status, 0);
    sb.write(own, "GatewayInterface br0\n");
    ASSERT_EQ(start(splash()).status, 0);
    EXPECT_EQ(sb.calls("nodogsplash"), (Calls{{"-c", own}}));
    // The user's file must come through the start unchanged.
    EXPECT_EQ(sb.read(own).value_or(""), "GatewayInterface br0\n");
    EXPECT_TRUE(sb.exists(ND_CONF));
}

// This differs from wifidog, where the same failure keeps the daemon from starting and nothing is
// launched.
TEST_F(Splashd, FileThatCannotBeWrittenIsReportedAndTheDaemonStillStarts) {
    ASSERT_EQ(sb.sh(std::string("mkdir -p ") + ND_CONF).status, 0);
    harness::RunResult r = start(splash());
    ASSERT_EQ(r.status, 0);
    // The reason goes to the error output with the path in front, besides the line in the log.
    EXPECT_TRUE(has(r.err, std::string(ND_CONF) + ": ")) << r.err;
    EXPECT_TRUE(sb.logged("cannot write " + std::string(ND_CONF)));
    EXPECT_EQ(sb.calls("nodogsplash"), (Calls{{"-c", ND_CONF}}));
}

TEST_F(Splashd, HostileSettingsLeaveTheRuleSetsWholeAndAddNoDirective) {
    // Several values begin well and turn bad after a line break or a tab, so each has to be judged
    // to its end. The range's address is good by itself and is lost through its mask.
    const Settings hostile = {
        {"ND_ifname", "br0\n}\nFirewallRuleSet x {"},
        {"ND_ExcludePorts", "8080 25\n}\n\tFirewallRule allow all 99999 -1"},
        {"ND_GatewayName", "Cafe\nFirewallRuleSet preauthenticated-users {"},
        {"ND_GatewayAddr", "10.0.0.1\tx"},
        {"ND_GatewayIPRange", "10.1.0.0"},
        {"ND_GatewayIPRange_mask", "16\nTrafficControl no"},
        {"ND_DocumentRoot", "/www {"},
        {"ND_ForcedRedirect", "1"},
        {"ND_HomePage", "http://a/\"\n\tFirewallRule allow all"},
        {"ND_MaxClients", "250\nMaxClients 9999"},
        {"ND_MACWhiteList", "00:11:22:33:44:55\nFirewallRule allow all"},
    };
    ASSERT_EQ(start(with(splash(), hostile)).status, 0);
    const std::string text = conf();
    Structure s = read_structure(text);
    EXPECT_TRUE(s.whole) << text;
    // The blocks named in ND_ifname and ND_GatewayName must not appear, not even as a second
    // preauthenticated-users.
    EXPECT_EQ(s.blocks, (std::vector<std::string>{"FirewallRuleSet authenticated-users",
                                                  "FirewallRuleSet preauthenticated-users",
                                                  "FirewallRuleSet users-to-router"}))
        << text;
    // The file's own rule; three of the values try to add another with the same text.
    EXPECT_EQ(s.count("FirewallRule", "allow all"), 1) << text;
    // The port list is judged word by word: 8080 stands, while 25 runs on through a line break
    // into other text and is dropped with it.
    EXPECT_EQ(s.keywords_in("FirewallRuleSet preauthenticated-users").size(), 4u) << text;  // DNS and port 8080
    // The refused lines are missing and no default takes their place: MaxClients is not written at
    // all, rather than with 250 cut from the front of the value.
    EXPECT_EQ(s.keywords_in(""), (std::vector<std::string>{"StatusPage", "SplashPage", "GatewayPort",
                                                           "PreAuthIdleTimeout", "AuthIdleTimeout", "CheckInterval",
                                                           "TrafficControl", "DownloadLimit", "UploadLimit"}))
        << text;
    // The bad mask carried "TrafficControl no" on its second line; the single entry must be the
    // service's own.
    EXPECT_EQ(s.count("TrafficControl", "yes"), 1) << text;
    for (const char *said : {"ND_ifname is no valid interface name", "ND_ExcludePorts holds a word that is no port",
                             "ND_GatewayName is no valid", "ND_GatewayAddr is no valid address",
                             "ND_GatewayIPRange is no address with a mask", "ND_DocumentRoot is no valid path",
                             "ND_HomePage is no valid", "ND_MaxClients is no valid number",
                             "ND_MACWhiteList is no valid list"})
        EXPECT_TRUE(sb.logged(said)) << said;
    // As with wifidog, refused values do not keep the daemon from starting.
    EXPECT_EQ(sb.calls("nodogsplash").size(), 1u);
}

// --- both --------------------------------------------------------------------

TEST(Portals, StopEndsTheRunningDaemon) {
    // row is the service's name and process the name the daemon runs under.
    struct Case {
        const char *row, *process;
    };
    // The second pair shows why both are needed: stopping splashd has to find a process named
    // nodogsplash.
    for (const Case &c : {Case{"wifidog", "wifidog"}, Case{"splashd", "nodogsplash"}}) {
        harness::Sandbox sb;
        pid_t daemon = sb.fake_daemon(c.process);
        ASSERT_EQ(sb.run({"service", c.row, "stop"}).status, 0) << c.row;
        // The wait comes before the signals are read, so the daemon has ended and its record is
        // complete.
        EXPECT_TRUE(harness::Sandbox::wait_until([&] { return !sb.alive(daemon); })) << c.row;
        // One SIGTERM and no other recorded signal, so the daemon is asked once to end.
        EXPECT_EQ(sb.signals(c.process), std::vector<int>{SIGTERM}) << c.row;
    }
}

}  // namespace
