// The line writer of daemon configuration files: cuts, grammars, rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utils/conf_writer.h"
#include "tests/platform/nvram_test_support.h"

namespace {

using namespace std::string_literals;

// A fresh settings store and a log file per test.
class ConfWriter : public nvram_test::LoggedStoreTest {};

// The value is a std::string because some cases hold a NUL byte. Where kept equals value, no cut
// and no log line are expected.
struct CutCase {
    std::string value;
    std::string kept;
};

TEST_F(ConfWriter, FirstLineEndsAtTheFirstCrLfOrNulAndLogsOnce) {
    // The s suffix keeps the bytes behind a NUL; as a plain C string, "a\0b" would already arrive
    // as "a" and test nothing.
    const CutCase cases[] = {
        {"plain value", "plain value"},  {"a\nb", "a"},     {"a\rb", "a"},
        {"a\0b"s, "a"},                  {"\nrest", ""},    {"one\r\ntwo\nthree\0four"s, "one"},
        {"", ""},
    };
    for (const CutCase &c : cases) {
        // The log grows from case to case, so its length is noted first and only the text added
        // behind it is compared.
        std::string before = log();
        EXPECT_EQ(first_line_of(c.value, "pppd", "ppp_mppe"), c.kept) << "[" << c.value << "]";
        std::string added = log().substr(before.size());
        // An empty value counts as uncut, but "\nrest", which also leaves nothing, must be logged.
        // The value with CR, LF and NUL together still adds a single line, because the comparison
        // is exact.
        if (c.kept == c.value)
            EXPECT_EQ(added, "") << "[" << c.value << "]";
        else
            EXPECT_EQ(added, "pppd: ppp_mppe holds a line break, cut there\n") << "[" << c.value << "]";
    }
}

// The grammar is handed to a new ConfFile for each case, so line is the whole text and not just
// its end.
struct GrammarCase {
    const char *name;
    ConfGrammar grammar;
    const char *directive;
    std::string value;
    std::string line;  // the file's text after one line()
    bool cut;          // the value was cut (and logged)
};

// Values that would add a directive, end a quoted string or expand a
// variable; the line keeps them inert in each daemon's grammar.
TEST_F(ConfWriter, EachGrammarKeepsHostileValuesOnOneLine) {
    // Line breaks are treated in two ways. The pppd and wpa_supplicant rows carry them in encoded
    // form, so nothing is cut: LF becomes \012 for pppd, and the bytes of pw, LF, } and NUL become
    // 70 77 0a 7d 00 for wpa_supplicant. In the other grammars' rows the value ends at the break
    // and the cut is logged. A leading tab belongs to the directive and is written as given, while
    // the separator comes from the grammar: a tab for olsrd and splashd, " = " for samba and
    // xl2tpd.
    const GrammarCase cases[] = {
        {"pppd quotes and escapes", pppd_line, "user", "us'er \"x\"\\ $y", "user 'us\\'er \\\"x\\\"\\\\ $y'\n", false},
        {"pppd carries line breaks and NUL", pppd_line, "password", "pw\nnoauth\r\0x"s,
         "password 'pw\\012noauth\\015\\000x'\n", false},
        {"inadyn escapes", inadyn_line, "password", "pa\"ss${HOME}\\", "password = \"pa\\\"ss\\${HOME}\\\\\"\n", false},
        {"inadyn cuts a line break", inadyn_line, "ddns-path", "/u?h=%h\"\nperiod = 1",
         "ddns-path = \"/u?h=%h\\\"\"\n", true},
        {"dnsmasq", dnsmasq_line, "domain", "lan", "domain=lan\n", false},
        {"dnsmasq cuts", dnsmasq_line, "domain", "lan\ndhcp-script=/tmp/x", "domain=lan\n", true},
        {"xl2tpd", xl2tpd_line, "name", "us'er \"x\"\\", "name = us'er \"x\"\\\n", false},
        {"xl2tpd cuts at CR", xl2tpd_line, "name", "bob\r[lac x]", "name = bob\n", true},
        {"hostapd", hostapd_line, "auth_server_shared_secret", "s3cr=t #x", "auth_server_shared_secret=s3cr=t #x\n", false},
        {"hostapd cuts", hostapd_line, "wpa_passphrase", "key\nwpa=0", "wpa_passphrase=key\n", true},
        {"wpa_supplicant quotes plain text", wpa_supplicant_line, "\tidentity", "bob smith #1", "\tidentity=\"bob smith #1\"\n", false},
        {"wpa_supplicant writes a quote as hex", wpa_supplicant_line, "\tssid", "a\"b", "\tssid=612262\n", false},
        {"wpa_supplicant carries line breaks as hex", wpa_supplicant_line, "\tpassword", "pw\n}\0"s, "\tpassword=70770a7d00\n", false},
        {"wpa_supplicant: bytes beyond ASCII", wpa_supplicant_line, "\tssid", "caf\xc3\xa9", "\tssid=636166c3a9\n", false},
        {"wpa_supplicant: empty text", wpa_supplicant_line, "\tphase1", "", "\tphase1=\"\"\n", false},
        {"bpalogin", bpalogin_line, "username", "bob smith", "username bob smith\n", false},
        {"bpalogin cuts at NUL", bpalogin_line, "username", "bob\0authserver 6.6.6.6"s, "username bob\n", true},
        {"olsrd", olsrd_line, "Pollrate", "0.05", "Pollrate\t0.05\n", false},
        {"olsrd cuts", olsrd_line, "MainIp", "10.0.0.1\nLoadPlugin \"x.so\"", "MainIp\t10.0.0.1\n", true},
        {"quagga", quagga_line, "hostname", "velmar", "hostname velmar\n", false},
        {"quagga cuts", quagga_line, "! WDS:", "roof\nlog file /etc/shadow", "! WDS: roof\n", true},
        {"wifidog", wifidog_line, "Path", "/wifidog/", "Path /wifidog/\n", false},
        {"wifidog cuts", wifidog_line, "Path", "/w/\n}\nFirewallRule allow to 0.0.0.0/0", "Path /w/\n", true},
        {"splashd", splashd_line, "GatewayName", "Cafe Net", "GatewayName\tCafe Net\n", false},
        {"splashd cuts", splashd_line, "RedirectURL", "http://a/\r}", "RedirectURL\thttp://a/\n", true},
        {"chilli", chilli_line, "uamserver", "https://portal.example.net/login", "uamserver https://portal.example.net/login\n", false},
        {"chilli cuts", chilli_line, "radiussecret", "s3cret\r\nipup /tmp/x.sh", "radiussecret s3cret\n", true},
        {"snmpd", snmpd_line, "syslocation", "rack 3, \"top\"", "syslocation rack 3, \"top\"\n", false},
        {"snmpd cuts", snmpd_line, "syscontact", "me\nextend x /bin/sh", "syscontact me\n", true},
        {"samba", samba_line, "server string", "Velmar #1; \"x\"", "server string = Velmar #1; \"x\"\n", false},
        {"samba cuts", samba_line, "workgroup", "HOME\nroot preexec = /bin/sh", "workgroup = HOME\n", true},
        {"empty value", bpalogin_line, "username", "", "username \n", false},
        {"pptpd", pptpd_line, "localip", "192.168.1.1\nlogwtmp", "localip 192.168.1.1\n", true},
        {"radiusclient", radiusclient_line, "authserver", "10.0.0.9:1812", "authserver 10.0.0.9:1812\n", false},
        {"freeradius", freeradius_line, "\tsecret", "it's \"$x\" #1\\n", "\tsecret = 'it\\'s \"$x\" #1\\n'\n", false},
        {"freeradius cuts", freeradius_line, "\tsecret", "s\nclient x {", "\tsecret = 's'\n", true},
        {"openvpn plain word", openvpn_line, "cipher", "AES-256-GCM", "cipher AES-256-GCM\n", false},
        {"openvpn quotes blanks, quotes and backslashes", openvpn_line, "setenv-safe X", "a \"b\" c\\d 'e'",
         "setenv-safe X \"a \\\"b\\\" c\\\\d 'e'\"\n", false},
        {"openvpn quotes what would start a comment", openvpn_line, "remote", ";host", "remote \";host\"\n", false},
        {"openvpn empty value is one parameter", openvpn_line, "auth-user-pass", "", "auth-user-pass \"\"\n", false},
        {"openvpn cuts a line break", openvpn_line, "cipher", "AES-256-GCM\nup /tmp/x.sh", "cipher AES-256-GCM\n", true},
    };
    for (const GrammarCase &c : cases) {
        std::string before = log();
        ConfFile conf{"daemon", c.grammar};
        // The third argument is the setting's name. It shows up in the log message of a cut, never
        // in the written line.
        conf.line(c.directive, c.value, "some_setting");
        EXPECT_EQ(conf.text, c.line) << c.name;
        std::string added = log().substr(before.size());
        // An uncut value must add nothing at all to the log, so a needless warning fails here as
        // well.
        EXPECT_EQ(added, c.cut ? "daemon: some_setting holds a line break, cut there\n" : "") << c.name;
    }
}

// FreeRADIUS reads a backslash in its configuration's single quotes as
// itself, except before a quote: values with one there cannot be written.
TEST_F(ConfWriter, FreeradiusQuotingAndWhatItCannotHold) {
    // Only the quote gets a backslash in front; the backslash before c stays single, since
    // doubling it would change the value that is read back.
    EXPECT_EQ(freeradius_quoted("a'b\\c"), "'a\\'b\\c'");
    // The backslash here stands before n and not before a quote, so the value can be written. A
    // quote alone, or the characters of an expansion, do not make a value unsafe.
    EXPECT_TRUE(freeradius_config_safe("it's \"%{x}\" \\n ${y}"));
    // "ends\" would put its backslash right before the closing quote, and "a\'b" has one before a
    // quote of its own. Line breaks and tabs are refused too.
    for (std::string_view unsafe : {"ends\\", "a\\'b", "two\nlines", "tab\there"})
        EXPECT_FALSE(freeradius_config_safe(unsafe)) << unsafe;
    // The users files take escapes: backslashes and quotes both escaped.
    EXPECT_EQ(freeradius_users_quoted("it's \\n"), "'it\\'s \\\\n'");
}

TEST_F(ConfWriter, SambaValuesThatStayOneValue) {
    // A backslash is accepted inside a value; the list of refused values below has one at the very
    // end.
    for (const char *good : {"", "Velmar", "a \\ b", "%h server", "x\\y"}) EXPECT_TRUE(samba_value_safe(good)) << good;
    for (const char *bad : {"a\nb", "a\rb", "tab\there", "end\\", "\x7f"}) EXPECT_FALSE(samba_value_safe(bad)) << bad;
    // The length is given because a view made from the pointer alone would stop at the NUL and
    // hold just "a".
    EXPECT_FALSE(samba_value_safe(std::string_view("a\0b", 3)));
}

// Settings written this way can be passwords, so the message may name the setting but must show
// neither the part that was kept nor the part cut off.
TEST_F(ConfWriter, ACutNeverShowsTheValueInTheLog) {
    ConfFile conf{"heartbeat", bpalogin_line};
    conf.line("password", "s3cr3t\nlocalport 1", "ppp_passwd");
    EXPECT_EQ(conf.text, "password s3cr3t\n");
    EXPECT_EQ(log().find("s3cr3t"), std::string::npos) << log();
    EXPECT_EQ(log().find("localport"), std::string::npos) << log();
}

TEST_F(ConfWriter, LinesFixedTextAndUserTextMakeTheFileInOrder) {
    ConfFile conf{"xl2tpd", xl2tpd_line};
    // add() ends its text with a line break and raw() does not, which is why "as given" and "last"
    // run together. raw() also keeps the break inside its text and logs nothing: it is for text
    // that may span lines, not for single values.
    conf.add("[global]").line("port", "1701", "port").raw("user text\nas given").add("last");
    EXPECT_EQ(conf.text, "[global]\nport = 1701\nuser text\nas givenlast\n");
    EXPECT_EQ(log(), "") << "user text is no cut";
}

// A key missing from settings stays unset, which is not the same as a key set to the empty string.
struct RowCase {
    std::vector<std::pair<const char *, const char *>> settings;
    std::string text;
};

// Each row names a setting, the check that turns it into text, and the directive. setting_on
// writes the bare directive or no line at all, yes_unless_zero writes yes or no, and
// setting_number writes a number, here with 1500 for an absent setting.
constexpr ConfRow ROWS[] = {
    {"flag_a", setting_on, "proxy-dnssec"},
    {"auth", yes_unless_zero, "require-auth"},
    {"size", setting_number, "cache-size", 1500},
};

// The rows in the dnsmasq grammar, each setting absent, on, off or odd.
TEST_F(ConfWriter, RowsWriteWhatTheirCheckMakesOfTheSetting) {
    // An absent size gives 1500, but an empty one or "12abc" gives 0, so the default does not
    // stand in for bad input. "yes" and "1\nx" do not switch flag_a on. "0\n" is not exactly "0",
    // so auth stays yes.
    const RowCase cases[] = {
        {{}, "require-auth=yes\ncache-size=1500\n"},
        {{{"flag_a", "1"}, {"auth", "0"}, {"size", "300"}}, "proxy-dnssec\nrequire-auth=no\ncache-size=300\n"},
        {{{"flag_a", "0"}, {"auth", "1"}, {"size", "-1"}}, "require-auth=yes\ncache-size=-1\n"},
        {{{"flag_a", "yes"}, {"auth", ""}, {"size", "12abc"}}, "require-auth=yes\ncache-size=0\n"},
        {{{"flag_a", "1\nx"}, {"auth", "0\n"}, {"size", ""}}, "require-auth=yes\ncache-size=0\n"},
    };
    for (const RowCase &c : cases) {
        // The store lasts for the whole test, so values of the previous case would leak into a
        // case that leaves a key out.
        for (const char *key : {"flag_a", "auth", "size"}) nvram_unset(key);
        std::string shown;
        for (const auto &[key, value] : c.settings) {
            ASSERT_EQ(nvram_set(key, value), 0) << nvram_last_error();
            shown += std::string(key) + "=[" + value + "] ";
        }
        ConfFile conf{"dnsmasq", dnsmasq_line};
        // The lines come out in the order of ROWS, whatever order the settings were stored in.
        conf.rows(ROWS);
        EXPECT_EQ(conf.text, c.text) << shown;
    }
}

}  // namespace
