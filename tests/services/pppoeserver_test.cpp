// PPPoE server: pppd's options and the account list checked by the real
// pppd, the RADIUS client files, the launch, the connection scripts run as
// pppd runs them with the accounting lists they leave (the three accounting
// commands are the firmware's links to `service`), the flash copy of the
// peer database, and the stop. (Discovery answered by the real daemon and
// the relay: tests/lab/pppoe_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/services/ppp_server_support.h"

namespace {

using namespace ppp_server_test;
using Args = std::vector<std::string>;

// The path the tests read the generated options from, and also the last argument expected in the
// daemon's launch.
constexpr const char *OPTIONS = "/tmp/pppoeserver/pppoe-server-options";
constexpr const char *SECRETS = "/tmp/pppoeserver/chap-secrets";

Settings server(const Settings &extra = {}) {
    return with({{"pppoeserver_enabled", "1"},
                 {"pppoeserver_interface", "br0"},
                 {"lan_ipaddr", "192.168.1.1"},
                 {"pppoeserver_sessionlimit", "1"},
                 {"pppoeserver_clcount", "20"},
                 {"pppoeserver_pool", "192.168.1.200"},
                 {"pppoeserver_mtu", "1492"},
                 {"pppoeserver_mru", "1492"},
                 {"pppoeserver_lcpechoint", "10"},
                 {"pppoeserver_lcpechofail", "5"},
                 {"pppoeserver_idle", "600"},
                 {"pppoeserver_chaps", "alice>secret1>0.0.0.0>on bob>pw2>192.168.1.210>on carol>pw3>0.0.0.0>off"},
                 {"wan_proto", "dhcp"},
                 {"filter", "on"},
                 {"wan_dns", "8.8.8.8"}},
                extra);
}

// The base constructor has already run the start when this one returns, so a test can check files,
// recorded launches and rules straight away. Whether the start succeeded is left in r.
struct Started : StartedServer {
    explicit Started(const Settings &s) : StartedServer("pppoe-server", "pppoeserver", s) {}
};

// lines and absent are matched differently: an entry of lines must equal a whole line, so "lzs" is
// not satisfied by "nolzs", while an entry of absent may not occur anywhere in the text, not even
// inside a longer word or a path.
struct OptionsCase {
    const char *name;
    Settings settings;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages;
// without it the parameter would be shown as a dump of raw bytes.
void PrintTo(const OptionsCase &c, std::ostream *os) { *os << c.name; }

// In the last case a bad value has to drop its whole option rather than be cut down to the part
// that parses: "1492\nplugin /tmp/evil.so" starts with a valid number, yet no mtu line may appear.
// A line break copied through would give pppd an option of its own. The untouched mru and
// lcp-echo-failure must survive next to the rejected ones.
const OptionsCase OPTIONS_CASES[] = {
    {"defaults_on_the_lan_bridge",
     server(),
     {"nobsdcomp", "nodeflate", "nolzs", "nomppc", "nomppe", "auth", "require-mschap-v2", "default-mru", "mtu 1492",
      "mru 1492", "netmask 255.255.255.255", "ip-up-script /tmp/pppoeserver/ip-up.sh",
      "ip-down-script /tmp/pppoeserver/ip-down.sh", "lcp-echo-interval 10", "lcp-echo-failure 5", "idle 600",
      "proxyarp", "ktune", "ms-dns 8.8.8.8", "chap-secrets /tmp/pppoeserver/chap-secrets"},
     {"noktune", "ms-wins", "plugin", "login"}},
    {"compression_encryption_and_another_interface",
     server({{"pppoeserver_bsdcomp", "1"}, {"pppoeserver_deflate", "1"}, {"pppoeserver_lzs", "1"},
             {"pppoeserver_mppc", "1"}, {"pppoeserver_encryption", "1"}, {"pppoeserver_interface", "eth2"},
             {"eth2_ipaddr", "10.0.0.1"}, {"wan_wins", "10.0.0.5"}}),
     {"bsdcomp 12", "deflate 12", "lzs", "mppc", "require-mppe-128", "noktune", "ms-wins 10.0.0.5"},
     {"proxyarp", "nomppe"}},
    {"radius_instead_of_the_accounts",
     server({{"pppoeradius_enabled", "1"}, {"pppoeserver_authserverip", "10.0.0.9"},
             {"pppoeserver_authserverport", "1812"}, {"pppoeserver_acctserverport", "1813"},
             {"pppoeserver_sharedkey", "k"}}),
     {"login", "plugin radius.so", "plugin radattr.so",
      "radius-config-file /tmp/pppoeserver/radius/radiusclient.conf"},
     {"chap-secrets"}},
    {"values_that_do_not_parse_are_left_out",
     server({{"pppoeserver_mtu", "1492\nplugin /tmp/evil.so"}, {"pppoeserver_idle", "-1"},
             {"pppoeserver_lcpechoint", "10 connect /bin/sh"}, {"wan_wins", "10.0.0.5\nauth"}}),
     {"mru 1492", "lcp-echo-failure 5"},
     {"evil", "mtu", "idle", "lcp-echo-interval", "connect", "ms-wins"}},
};

// Holds no state: the test body builds its own sandbox from the case, so no files carry over
// between cases.
class PppoeServerOptions : public ::testing::TestWithParam<OptionsCase> {};

// Two independent checks: the text comparison shows that the settings reached the file, and the
// dry run shows that pppd accepts the result, which catches a misspelt or malformed option that
// the expected lines would not reveal.
TEST_P(PppoeServerOptions, WritesTheOptionsAndPppdParsesThem) {
    const OptionsCase &c = GetParam();
    Started s(c.settings);
    ASSERT_EQ(s.r.status, 0) << s.r.err;
    // A missing file yields a "(missing ...)" text instead of an empty one, so the line checks
    // below fail with the path in their message.
    std::string text = s.file(OPTIONS);
    for (const std::string &line : c.lines) EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
    for (const std::string &frag : c.absent) EXPECT_EQ(text.find(frag), std::string::npos) << frag << "\n" << text;
    // With RADIUS the server writes no secrets file, and the empty string makes server_dryrun skip
    // the copy. Where the file exists, alice must be found in it; she is enabled in the base
    // settings, and no case changes the accounts.
    RunResult r = server_dryrun(s.sb, OPTIONS, s.sb.exists(SECRETS) ? SECRETS : "", "alice");
    EXPECT_EQ(r.status, 0) << r.out << "\n--- options:\n" << text;
}

// The case name becomes the last part of the test name, so it must be unique and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PppoeServerOptions, ::testing::ValuesIn(OPTIONS_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// An account needs its four fields and the state "on" to be written. carol is off and dave lacks
// the state, so neither gets a line.
TEST(PppoeServer, AccountsAreQuotedAndPppdFindsExactlyThem) {
    Started s(server({{"pppoeserver_chaps", "alice>secret1>0.0.0.0>on bob>p\"w#2>192.168.1.210>on "
                                            "carol>pw3>0.0.0.0>off dave>pw4>0.0.0.0"}}));
    // The fields are client, server, secret and address. The quotes keep the # in bob's password
    // from starting a comment, and the backslash keeps his own quote from ending the string early.
    EXPECT_EQ(s.file(SECRETS), "\"alice\" * \"secret1\" *\n\"bob\" * \"p\\\"w#2\" 192.168.1.210\n");
    // The file holds passwords in clear text, so group and others get no access.
    EXPECT_EQ(mode_of(s.sb, SECRETS), "600");
    for (const char *peer : {"alice", "bob"})
        EXPECT_EQ(server_dryrun(s.sb, OPTIONS, SECRETS, peer).status, 0) << peer;
    // The check looks for pppd's own message instead of any non-zero status, so a dry run that
    // fails for another reason does not count as a refusal. mallory stands for a peer that was
    // never configured.
    for (const char *peer : {"carol", "dave", "mallory"})
        EXPECT_TRUE(no_secret_for_peer(server_dryrun(s.sb, OPTIONS, SECRETS, peer))) << peer;
}

// pppd strips the quotes before it tests for its wildcard: a user or address
// "*" would let anybody in; "@" makes pppd read the password from a file.
TEST(PppoeServer, AccountsThatWouldOpenTheServerAreLeftOut) {
    Started s(server({{"pppoeserver_chaps", "*>any>0.0.0.0>on eve>x>*>on dan>@/etc/shadow>0.0.0.0>on "
                                            "fay>x>10.0.0.1,*>on alice>secret1>0.0.0.0>on"}}));
    EXPECT_EQ(s.file(SECRETS), "\"alice\" * \"secret1\" *\n");
    EXPECT_TRUE(no_secret_for_peer(server_dryrun(s.sb, OPTIONS, SECRETS, "mallory")));
    // Dropping an account must leave a trace in the log that names the setting concerned.
    EXPECT_TRUE(s.sb.logged("pppoeserver_chaps"));
}

TEST(PppoeServer, LaunchOnTheInterfaceWithItsAddressPoolAndOptions) {
    Started s(server());
    // Comparing the full list of recorded calls also proves that the daemon was launched exactly
    // once. The values map to settings: -x is the session limit, -N the client count, -R the start
    // of the pool, and -L the LAN address because the interface is the LAN bridge.
    EXPECT_EQ(s.sb.calls("pppoe-server"),
              (std::vector<Args>{{"-k", "-I", "br0", "-L", "192.168.1.1", "-i", "-x", "1", "-N", "20", "-R",
                                  "192.168.1.200", "-X", "/var/run/pppoeserver.pid", "-O", OPTIONS}}));
    // The directory holds the secrets and the scripts pppd runs, so other users may neither look
    // into it nor replace anything in it.
    EXPECT_EQ(mode_of(s.sb, "/tmp/pppoeserver"), "700");
    EXPECT_EQ(mode_of(s.sb, "/tmp/pppoeserver/ip-up.sh"), "700");
    EXPECT_EQ(mode_of(s.sb, "/tmp/pppoeserver/ip-down.sh"), "700");
    std::string filter = rules(s.sb);
    // In iptables a trailing + matches any interface name with that prefix, so these two rules
    // serve every client link while the WAN itself is not PPP.
    EXPECT_NE(filter.find("-A FORWARD -i ppp+ -j ACCEPT"), std::string::npos) << filter;
    EXPECT_NE(filter.find("-A FORWARD -o ppp+ -j ACCEPT"), std::string::npos) << filter;
}

TEST(PppoeServer, OtherInterfaceUsesItsOwnAddressAndBadValuesAreLeftOut) {
    // The pool "x" and the client count with text after its number each lose their whole option:
    // -R and -N are missing below, and "20" is not rescued from the longer value.
    Started s(server({{"pppoeserver_interface", "eth2"}, {"eth2_ipaddr", "10.1.0.1"}, {"pppoeserver_pool", "x"},
                      {"pppoeserver_clcount", "20 -q /tmp/evil"}}));
    EXPECT_EQ(s.sb.calls("pppoe-server"),
              (std::vector<Args>{{"-k", "-I", "eth2", "-L", "10.1.0.1", "-i", "-x", "1", "-X",
                                  "/var/run/pppoeserver.pid", "-O", OPTIONS}}));
    // A bad interface cannot just be left out like the pool, since the server would have nothing
    // to listen on; the start then neither launches the daemon nor writes its options.
    Started bad_if(server({{"pppoeserver_interface", "br0 -q /tmp/evil"}}));
    EXPECT_TRUE(bad_if.sb.calls("pppoe-server").empty());
    EXPECT_FALSE(bad_if.sb.exists(OPTIONS));
}

TEST(PppoeServer, DisabledServerWritesNothing) {
    Started s(server({{"pppoeserver_enabled", "0"}}));
    EXPECT_FALSE(s.sb.exists("/tmp/pppoeserver"));
    EXPECT_TRUE(s.sb.calls("pppoe-server").empty());
}

TEST(PppoeServer, RadiusServersSingleOrWithBackup) {
    Settings radius = server({{"pppoeradius_enabled", "1"}, {"pppoeserver_authserverip", "10.0.0.9"},
                              {"pppoeserver_authserverport", "1812"}, {"pppoeserver_acctserverport", "1813"},
                              {"pppoeserver_sharedkey", "k1"}, {"pppoeserver_authserverip_backup", "0.0.0.0"},
                              {"pppoeserver_authserverport_backup", "1645"},
                              {"pppoeserver_acctserverport_backup", "1646"}, {"pppoeserver_sharedkey_backup", "k2"}});
    {
        Started s(radius);
        std::string conf = s.file("/tmp/pppoeserver/radius/radiusclient.conf");
        for (const char *line : {"auth_order\tradius", "servers\t/tmp/pppoeserver/radius/servers", "default_realm",
                                 "login_local\t/bin/login", "authserver 10.0.0.9:1812", "acctserver 10.0.0.9:1813"})
            EXPECT_TRUE(has_line(conf, line)) << line << "\n" << conf;
        // One line for each server, address then shared key; the key is the reason for the 600
        // mode checked next.
        EXPECT_EQ(s.file("/tmp/pppoeserver/radius/servers"), "10.0.0.9 k1\n");
        EXPECT_EQ(mode_of(s.sb, "/tmp/pppoeserver/radius/servers"), "600");
        EXPECT_FALSE(s.sb.exists(SECRETS));
    }
    // Changing the address alone is enough to bring the backup in, with its own ports (1645 and
    // 1646) and its own key.
    Started s(with(radius, {{"pppoeserver_authserverip_backup", "10.0.0.10"}}));
    std::string conf = s.file("/tmp/pppoeserver/radius/radiusclient.conf");
    EXPECT_TRUE(has_line(conf, "authserver 10.0.0.9:1812, 10.0.0.10:1645")) << conf;
    EXPECT_TRUE(has_line(conf, "acctserver 10.0.0.9:1813, 10.0.0.10:1646")) << conf;
    EXPECT_EQ(s.file("/tmp/pppoeserver/radius/servers"), "10.0.0.9 k1\n10.0.0.10 k2\n");
    Started hostile(with(radius, {{"pppoeserver_sharedkey", "k1\n10.6.6.6 stolen"}}));
    EXPECT_FALSE(hostile.sb.exists("/tmp/pppoeserver/radius/servers"));
}

// Holds a sandbox in which the server has been started, so that the connection scripts exist.
// Tests call start() first, then up() and down() as pppd would for a link.
class PppoeServerScripts : public ::testing::Test {
protected:
    // Returns void because ASSERT_EQ can only be used in a function without a return value.
    void start(const Settings &extra = {}) {
        sb.shim("pppoe-server");
        sb.seed(server(extra));
        ASSERT_EQ(sb.run({"service", "pppoeserver", "start"}).status, 0);
    }
    RunResult up(const Link &l) { return run_script(sb, "/tmp/pppoeserver/ip-up.sh", l); }
    // The order of the counts is seconds, bytes sent, bytes received, the same as the columns that
    // follow the name in the peer database.
    RunResult down(const Link &l, const std::string &seconds, const std::string &sent, const std::string &rcvd) {
        return run_script(sb, "/tmp/pppoeserver/ip-down.sh", l, counts(seconds, sent, rcvd));
    }
    // A missing file and an empty one both read as "", so a comparison with "" accepts a list that
    // was emptied as well as one that was removed.
    std::string file(const std::string &path) { return sb.read(path).value_or(""); }
    Sandbox sb;
};

// The database keeps one line for a peer and adds to it on disconnect: 60 + 40 seconds, 1000 + 24
// bytes sent and 2000 + 48 received give 100, 1024 and 2048.
TEST_F(PppoeServerScripts, UpListsTheClientDownAddsItsTotals) {
    start();
    Link alice;
    ASSERT_EQ(up(alice).status, 0);
    EXPECT_EQ(file("/tmp/pppoe_connected"), "4242\tppp0\t192.168.1.100\talice\n");
    std::string filter = rules(sb);
    // The INPUT rule belongs to the single link and comes with the setting filter=on; the next
    // test turns that off and expects no such rule.
    EXPECT_NE(filter.find("-A INPUT -i ppp0 -j ACCEPT"), std::string::npos) << filter;
    EXPECT_EQ(filter.find("-A FORWARD -i ppp0"), std::string::npos) << "the ppp+ rules cover a non-PPP WAN";

    ASSERT_EQ(down(alice, "60", "1000", "2000").status, 0);
    EXPECT_EQ(file("/tmp/pppoe_connected"), "");
    EXPECT_EQ(file("/tmp/pppoe_peer.db"), "alice\t\t60\t\t1000\t\t2000\n");
    ASSERT_EQ(up(alice).status, 0);
    ASSERT_EQ(down(alice, "40", "24", "48").status, 0);
    EXPECT_EQ(file("/tmp/pppoe_peer.db"), "alice\t\t100\t\t1024\t\t2048\n");
    // The down script must remove what the up script added. The search for "ppp0" does not trip
    // over the general "ppp+" rules, which stay until the server stops.
    EXPECT_EQ(rules(sb).find("ppp0"), std::string::npos) << rules(sb);
}

TEST_F(PppoeServerScripts, PppWanGetsPerLinkForwardRules) {
    // With a PPPoE WAN the pattern ppp+ would match the WAN link too and open forwarding for it,
    // so the start must add no such rule and leave forwarding to the scripts, link by link.
    start({{"wan_proto", "pppoe"}, {"filter", "off"}});
    std::string filter = rules(sb);
    EXPECT_EQ(filter.find("ppp+"), std::string::npos) << filter;
    Link alice;
    ASSERT_EQ(up(alice).status, 0);
    filter = rules(sb);
    EXPECT_NE(filter.find("-A FORWARD -i ppp0 -j ACCEPT"), std::string::npos) << filter;
    EXPECT_NE(filter.find("-A FORWARD -o ppp0 -j ACCEPT"), std::string::npos) << filter;
    EXPECT_EQ(filter.find("-A INPUT -i ppp0"), std::string::npos) << filter;
    ASSERT_EQ(down(alice, "1", "1", "1").status, 0);
    EXPECT_EQ(rules(sb).find("ppp0"), std::string::npos) << rules(sb);
}

// Whole fields: peer "bob" leaves "bobby" alone, pid 12 leaves pid 123.
TEST_F(PppoeServerScripts, DisconnectTouchesOnlyItsOwnLines) {
    start();
    // Both links keep the default interface and address, so pid and peer name are all that tells
    // their lines apart, and each of bob's values is a prefix of bobby's.
    Link bob{.pid = "12", .peer = "bob"}, bobby{.pid = "123", .peer = "bobby"};
    ASSERT_EQ(up(bob).status, 0);
    ASSERT_EQ(up(bobby).status, 0);
    sb.write("/tmp/pppoe_uptime", "bob 1700000000\nbobby 1700000100\n");
    sb.write("/tmp/pppoe_peer.db", "bobby\t\t5\t\t6\t\t7\n");
    ASSERT_EQ(down(bob, "10", "20", "30").status, 0);
    EXPECT_EQ(file("/tmp/pppoe_connected"), "123\tppp0\t192.168.1.100\tbobby\n");
    EXPECT_EQ(file("/tmp/pppoe_uptime"), "bobby 1700000100\n");
    // bobby's totals stay as they were, and bob, who had no line yet, is appended after them.
    EXPECT_EQ(file("/tmp/pppoe_peer.db"), "bobby\t\t5\t\t6\t\t7\nbob\t\t10\t\t20\t\t30\n");
}

TEST_F(PppoeServerScripts, PeerNamesAreData) {
    start();
    // The names try command substitution in both spellings, a backslash sequence that some tools
    // would turn into a tab, a quote that closes a shell string, and a pattern that would match
    // other peers' lines.
    const std::string hostile[] = {"$(touch /tmp/owned)", "`touch /tmp/owned`", "a\\tb", "x' || touch /tmp/owned '",
                                   ".*"};
    int n = 0;
    for (const std::string &peer : hostile) {
        Link l{.pid = std::to_string(200 + n++), .peer = peer};
        // The second round makes the scripts find the peer's existing line again. Counts of 1, 2
        // and 3 must add up to 2, 4 and 6 on one line; a name treated as a pattern or altered on
        // the way would give other totals.
        for (int connection = 0; connection < 2; ++connection) {
            ASSERT_EQ(up(l).status, 0) << peer;
            ASSERT_EQ(down(l, "1", "2", "3").status, 0) << peer;
        }
    }
    EXPECT_FALSE(sb.exists("/tmp/owned"));
    std::string db = file("/tmp/pppoe_peer.db");
    for (const std::string &peer : hostile) EXPECT_TRUE(has_line(db, peer + "\t\t2\t\t4\t\t6")) << peer << "\n" << db;
    // A tab or line break would make fields or lines of its own.
    Link split{.pid = "9", .peer = "eve\t\t999\nmallory"};
    EXPECT_NE(up(split).status, 0);
    // The exit status is left open here; what matters is that the database equals the copy read
    // before and that the connected list is empty.
    down(split, "1", "1", "1");
    EXPECT_EQ(file("/tmp/pppoe_peer.db"), db);
    EXPECT_EQ(file("/tmp/pppoe_connected"), "");
}

// The list edits are serialised: parallel connections lose no line.
TEST_F(PppoeServerScripts, ParallelAccountingLosesNothing) {
    start();
    // Every round puts two commands in the background, so 48 processes compete for the two lists.
    // Without a lock, two of them could read the same old content and the later write would drop
    // the other's line.
    RunResult r = sb.sh("for i in $(seq 1 24); do addpppoeconnected $i ppp$i 192.168.1.$i peer$i & "
                        "addpppoetime peer$i $i 10 20 & done; wait");
    // A plain wait returns 0 even if a background command failed, so it is the line counts below
    // that reveal a lost or refused entry.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(file("/tmp/pppoe_connected")).size(), 24u) << file("/tmp/pppoe_connected");
    EXPECT_EQ(lines_of(file("/tmp/pppoe_peer.db")).size(), 24u) << file("/tmp/pppoe_peer.db");
    EXPECT_TRUE(has_line(file("/tmp/pppoe_connected"), "17\tppp17\t192.168.1.17\tpeer17"));
    EXPECT_TRUE(has_line(file("/tmp/pppoe_peer.db"), "peer17\t\t17\t\t10\t\t20"));
}

TEST_F(PppoeServerScripts, AccountingCommandsRefuseWhatTheirListsCannotHold) {
    start();
    // The three refusals are a missing count, a count with trailing text, and an empty address,
    // which would leave an empty column. None of them may even create the list file.
    EXPECT_NE(sb.run({"addpppoetime", "alice", "1", "2"}).status, 0);
    EXPECT_NE(sb.run({"addpppoetime", "alice", "1", "2", "3x"}).status, 0);
    EXPECT_NE(sb.run({"addpppoeconnected", "1", "ppp0", "", "alice"}).status, 0);
    EXPECT_FALSE(sb.exists("/tmp/pppoe_peer.db"));
    EXPECT_FALSE(sb.exists("/tmp/pppoe_connected"));
}

// A list file in /tmp that another user planted (a link) is never read
// through, and the edit replaces the link itself.
TEST_F(PppoeServerScripts, PlantedLinkIsNeitherReadNorWrittenThrough) {
    start();
    sb.write("/root/private", "secret\n", 0600);
    ASSERT_EQ(sb.sh("ln -s /root/private /tmp/pppoe_connected").status, 0);
    ASSERT_EQ(sb.run({"addpppoeconnected", "1", "ppp0", "192.168.1.5", "alice"}).status, 0);
    EXPECT_EQ(file("/root/private"), "secret\n");
    // The list holds just the new entry: the link's target was not taken for earlier content, or
    // "secret" would have been carried over.
    EXPECT_EQ(file("/tmp/pppoe_connected"), "1\tppp0\t192.168.1.5\talice\n");
    EXPECT_EQ(sb.sh("test -L /tmp/pppoe_connected").status, 1);
}

TEST_F(PppoeServerScripts, RadiusLimitsShapeAndTheDownScriptRemovesThem) {
    start({{"pppoeradius_enabled", "1"}, {"pppoeserver_authserverip", "10.0.0.9"},
           {"pppoeserver_authserverport", "1812"}, {"pppoeserver_acctserverport", "1813"},
           {"pppoeserver_sharedkey", "k"}});
    // A veth device named ppp0 stands in for the PPP link, because tc needs a real interface to
    // attach to. It outlives the down script, so the queues missing at the end were removed by the
    // script and did not vanish with the device.
    ASSERT_EQ(sb.sh("ip link add ppp0 type veth peer name ppp0-peer && ip link set ppp0 up").status, 0);
    // The limits are read from the file named after the link's interface. Downstream traffic
    // leaves through ppp0 and is shaped there at 1024Kbit; upstream traffic arrives on it, hence
    // the ingress queue.
    sb.write("/var/run/radattr.ppp0", "RP-Upstream-Speed-Limit 256\nRP-Downstream-Speed-Limit 1024\n");
    Link alice;
    ASSERT_EQ(up(alice).status, 0);
    std::string qdiscs = sb.run({"tc", "qdisc", "show", "dev", "ppp0"}).out;
    EXPECT_NE(qdiscs.find("qdisc ingress ffff:"), std::string::npos) << qdiscs;
    EXPECT_NE(qdiscs.find("rate 1024Kbit"), std::string::npos) << qdiscs;
    ASSERT_EQ(down(alice, "1", "1", "1").status, 0);
    qdiscs = sb.run({"tc", "qdisc", "show", "dev", "ppp0"}).out;
    EXPECT_EQ(qdiscs.find("tbf"), std::string::npos) << qdiscs;
    EXPECT_EQ(qdiscs.find("ingress"), std::string::npos) << qdiscs;
}

TEST(PppoeServer, StopEndsTheServerSavesTheDatabaseAndTakesItsRulesAway) {
    Sandbox sb;
    sb.shim("pppoe-server");
    sb.seed(server());
    // Makes /jffs a mounted file system, which the server requires before it saves there;
    // UnmountedFlashIsNeverWritten covers the opposite case.
    ASSERT_EQ(sb.sh("mount -t tmpfs none /jffs").status, 0);
    sb.write("/jffs/etc/pppoeserver/pppoe_peer.db", "alice\t\t1\t\t2\t\t3\n");
    ASSERT_EQ(sb.run({"service", "pppoeserver", "start"}).status, 0);
    // The start brings the saved totals back into /tmp, where the accounting goes on.
    EXPECT_EQ(sb.read("/tmp/pppoe_peer.db").value_or(""), "alice\t\t1\t\t2\t\t3\n");

    // Totals that differ from the saved copy show that the stop writes the current database back
    // instead of keeping the old one.
    sb.write("/tmp/pppoe_peer.db", "alice\t\t10\t\t20\t\t30\n");
    sb.write("/tmp/pppoe_connected", "4242\tppp0\t192.168.1.100\talice\n");
    // Gives the stop a live process to find and end; without one it would leave everything as it
    // is, as the next test shows.
    pid_t running = sb.fake_daemon("pppoe-server");
    ASSERT_EQ(sb.run({"service", "pppoeserver", "stop"}).status, 0);
    EXPECT_FALSE(sb.alive(running));
    for (const char *gone : {"/tmp/pppoe_connected", OPTIONS, "/tmp/pppoeserver/ip-up.sh",
                             "/tmp/pppoeserver/ip-down.sh"})
        EXPECT_FALSE(sb.exists(gone)) << gone;
    EXPECT_EQ(sb.read("/jffs/etc/pppoeserver/pppoe_peer.db").value_or(""), "alice\t\t10\t\t20\t\t30\n");
    EXPECT_EQ(rules(sb).find("ppp+"), std::string::npos) << rules(sb);
}

TEST(PppoeServer, StopWithoutARunningServerTouchesNothing) {
    Sandbox sb;
    sb.seed(server());
    // Planted without a start, so if the list disappears, the stop did its cleanup although no
    // server was running.
    sb.write("/tmp/pppoe_connected", "4242\tppp0\t192.168.1.100\talice\n");
    ASSERT_EQ(sb.run({"service", "pppoeserver", "stop"}).status, 0);
    EXPECT_TRUE(sb.exists("/tmp/pppoe_connected"));
}

TEST(PppoeServer, UnmountedFlashIsNeverWritten) {
    Sandbox sb;
    sb.shim("pppoe-server");
    // The settings name jffs as a USB mount point, but nothing is mounted there. A save that
    // trusted the settings instead of the actual mount would write into the bare directory.
    sb.seed(with(server(), {{"usb_enable", "1"}, {"usb_storage", "1"}, {"usb_automnt", "1"}, {"usb_mntpoint", "jffs"}}));
    ASSERT_EQ(sb.run({"service", "pppoeserver", "start"}).status, 0);
    sb.write("/tmp/pppoe_peer.db", "alice\t\t1\t\t2\t\t3\n");
    sb.fake_daemon("pppoe-server");
    ASSERT_EQ(sb.run({"service", "pppoeserver", "stop"}).status, 0);
    EXPECT_FALSE(sb.exists("/jffs/etc"));
}

// A firewall build restarts the server, as it restarts the other services
// that add rules of their own.
TEST(PppoeServer, FirewallBuildRestartsTheServer) {
    Sandbox sb;
    sb.shim("pppoe-server");
    sb.seed(with(server(), {{"lan_ifname", "br0"}, {"wan_ifname", "eth1"}, {"wan_proto", "disabled"}}));
    // No start ran in this sandbox before, so the single launch counted below can only come from
    // the firewall build.
    pid_t running = sb.fake_daemon("pppoe-server");
    ASSERT_EQ(sb.run({"service", "firewall", "start"}).status, 0);
    EXPECT_FALSE(sb.alive(running));
    EXPECT_EQ(sb.calls("pppoe-server").size(), 1u);
    std::string filter = rules(sb);
    EXPECT_NE(filter.find("-i ppp+ -j ACCEPT"), std::string::npos) << filter;
}

// Expects -S to name the side of the PPPoE servers and -C that of the clients. The LAN bridge is
// the client side in both cases, while the server side is the WAN interface or the radio in
// station mode.
TEST(PppoeRelay, RelaysBetweenTheLanAndTheServersSide) {
    struct Case {
        Settings settings;
        Args argv;
    };
    // The board has one radio; in station mode it is the side of the servers.
    const Case cases[] = {
        {{{"pppoerelay_enable", "1"}, {"wan_ifname", "eth1"}}, {"-S", "eth1", "-C", "br0"}},
        {{{"pppoerelay_enable", "1"}, {"wan_ifname", "eth1"}, {"wlan0_mode", "sta"}}, {"-S", "wlan0", "-C", "br0"}},
    };
    for (const Case &c : cases) {
        Sandbox sb;
        sb.board({{"radios", "1"}});
        sb.shim("pppoe-relay");
        sb.seed(c.settings);
        // An old relay must be ended before the new one starts, or two would forward the same
        // discovery packets.
        pid_t old = sb.fake_daemon("pppoe-relay");
        ASSERT_EQ(sb.run({"service", "pppoerelay", "start"}).status, 0);
        EXPECT_FALSE(sb.alive(old));
        EXPECT_EQ(sb.calls("pppoe-relay"), (std::vector<Args>{c.argv}));
    }
    Sandbox sb;
    sb.shim("pppoe-relay");
    // Switched off, the start still has to end a relay left from earlier, and then launches none.
    sb.seed({{"pppoerelay_enable", "0"}, {"wan_ifname", "eth1"}});
    pid_t old = sb.fake_daemon("pppoe-relay");
    ASSERT_EQ(sb.run({"service", "pppoerelay", "start"}).status, 0);
    EXPECT_FALSE(sb.alive(old));
    EXPECT_TRUE(sb.calls("pppoe-relay").empty());
}

}  // namespace
