// PPTP server: the generated files (pppd's options checked by the real
// pppd, the daemon's configuration read by the real pptpd, which then
// answers a control connection on port 1723), the connection scripts run as
// pppd runs them with the accounting lists they leave, the flash copy of the
// peer database, and the row's main routine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/services/ppp_server_support.h"

namespace {

using namespace ppp_server_test;
using Args = std::vector<std::string>;

// Starts the PPTP server's service routine in a sandbox and checks what it leaves behind: files
// and their modes, recorded calls, log lines, firewall rules and queueing disciplines. server()
// gives one working configuration, and a test passes only the settings it changes. The option and
// configuration tests start the service and read its files. The script tests keep one sandbox and
// run ip-up before ip-down, because the down script works on the list that the up script left.
// Where pptpd is a shim its calls are only recorded; one test lets the real daemon answer on its
// port.
constexpr const char *OPTIONS = "/tmp/pptpd/options.pptpd";

// The accounts hold a plain name and a quoted one with a blank, so that both forms reach pppd. The
// cases count on extra winning over a key given here, as when pptpd_mtu is set again to a value
// with a line break.
Settings server(const Settings &extra = {}) {
    return with({{"pptpd_enable", "1"},
                 {"pptpd_mtu", "1450"},
                 {"pptpd_mru", "1450"},
                 {"lan_ifname", "br0"},
                 {"lan_ipaddr", "192.168.1.1"},
                 {"lan_netmask", "255.255.255.0"},
                 {"dnsmasq_enable", "1"},
                 {"pptpd_conn", "10"},
                 {"pptpd_lip", "192.168.1.1"},
                 {"pptpd_rip", "192.168.1.100-109"},
                 {"pptpd_auth", "alice * secret1 *\n\"bob smith\" * \"pw 2\" 192.168.1.105"}},
                extra);
}

struct Started : StartedServer {
    explicit Started(const Settings &s) : StartedServer("pptpd", "pptpd", s) {}
};

// The absent fragments are searched for in the whole text and not line by line, so "mtu" there
// rules out a line "mtu 1450" as well as the bare word.
struct OptionsCase {
    const char *name;
    Settings settings;
    std::vector<std::string> lines;   // lines the options must have
    std::vector<std::string> absent;  // fragments they must not have
    // The RADIUS case overrides this: pppd knows a plug-in's options only after loading it, so the
    // plugin line has to come before radius-config-file.
    std::string first_line = "lock";
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of the struct's raw bytes.
void PrintTo(const OptionsCase &c, std::ostream *os) { *os << c.name; }

// The names become part of the test names, so they must differ and hold only letters, digits and
// underscores. In the last case the values start with a usable part, such as "1450" before a line
// break, or are out of range; "mtu" must then be absent altogether, so keeping the good first part
// would fail too. The refused DNS server leaves the router's own address as the resolver.
const OptionsCase OPTIONS_CASES[] = {
    {"router_resolver_and_one_wins_server",
     server({{"pptpd_wins1", "10.0.0.5"}}),
     {"name *", "require-mschap-v2", "mppe stateless", "mppc", "logfd 2", "chap-secrets /tmp/pptpd/chap-secrets",
      "ip-up-script /tmp/pptpd/ip-up", "ip-down-script /tmp/pptpd/ip-down", "lcp-echo-adaptive", "mtu 1450",
      "mru 1450", "ms-wins 10.0.0.5", "ms-dns 192.168.1.1"},
     {"plugin", "+ipv6", "ms-wins 0.0.0.0"}},
    {"wan_wins_unless_any_and_both_wins_servers",
     server({{"wan_wins", "10.0.0.1"}, {"pptpd_wins1", "10.0.0.5"}, {"pptpd_wins2", "10.0.0.6"}}),
     {"ms-wins 10.0.0.1", "ms-wins 10.0.0.5", "ms-wins 10.0.0.6"},
     {}},
    {"wan_wins_any_gives_no_line", server({{"wan_wins", "0.0.0.0"}}), {}, {"ms-wins"}},
    {"no_lan_address_gives_only_the_set_dns_servers",
     server({{"lan_ipaddr", ""}, {"pptpd_dns1", "9.9.9.9"}, {"pptpd_dns2", "149.112.112.112"}}),
     {"ms-dns 9.9.9.9", "ms-dns 149.112.112.112"},
     {"ms-dns 192.168.1.1"}},
    {"without_dns_server_the_upstream_ones",
     server({{"dnsmasq_enable", "0"}, {"wan_dns", "8.8.8.8 1.1.1.1"}}),
     {"ms-dns 8.8.8.8", "ms-dns 1.1.1.1"},
     {"ms-dns 192.168.1.1"}},
    {"forced_encryption_and_ipv6",
     server({{"pptpd_forcemppe", "1"}, {"ipv6_enable", "1"}}),
     {"mppe required,stateless,no40,no56", "+ipv6"},
     {"mppe stateless\n"}},
    {"radius_plugins_come_first",
     server({{"pptpd_radius", "1"}, {"pptpd_radserver", "10.0.0.9"}, {"pptpd_radpass", "k"}}),
     {"plugin radius.so", "plugin radattr.so", "radius-config-file /tmp/pptpd/radius/radiusclient.conf"},
     {},
     "plugin radius.so"},
    {"values_that_do_not_parse_are_left_out",
     server({{"pptpd_mtu", "1450\nplugin /tmp/evil.so"}, {"pptpd_mru", "99999"}, {"pptpd_wins1", "10.0.0.5 x"},
             {"pptpd_dns1", "1.2.3.4\nconnect /bin/sh"}}),
     {"ms-dns 192.168.1.1"},
     {"evil", "connect", "mtu", "mru", "ms-wins", "1.2.3.4"}},
};

class PptpdOptions : public ::testing::TestWithParam<OptionsCase> {};

// Comparing text alone would accept a file that pppd refuses, so the same file then goes through a
// dry run with alice as the peer.
TEST_P(PptpdOptions, WritesTheOptionsAndPppdParsesThem) {
    const OptionsCase &c = GetParam();
    Started s(c.settings);
    ASSERT_EQ(s.r.status, 0) << s.r.err;
    std::string text = s.file(OPTIONS);
    // at(0) throws on an empty file, which GoogleTest reports as a failure of this case instead of
    // reading past the end.
    EXPECT_EQ(lines_of(text).at(0), c.first_line) << text;
    for (const std::string &line : c.lines) EXPECT_TRUE(has_line(text, line)) << line << "\n" << text;
    for (const std::string &frag : c.absent) EXPECT_EQ(text.find(frag), std::string::npos) << frag << "\n" << text;
    RunResult r = server_dryrun(s.sb, OPTIONS, "/tmp/pptpd/chap-secrets", "alice");
    EXPECT_EQ(r.status, 0) << r.out << "\n--- options:\n" << text;
}

// Without the name generator the cases would be numbered; with it a failure reads
// .../radius_plugins_come_first.
INSTANTIATE_TEST_SUITE_P(Cases, PptpdOptions, ::testing::ValuesIn(OPTIONS_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// An empty setting counts as disabled just like "0". Each value gets a new sandbox, so nothing
// left by the first can hide a fault in the second.
TEST(Pptpd, DisabledServerStopsNothingAndWritesNothing) {
    for (const char *enable : {"0", ""}) {
        Sandbox sb;
        sb.shim("pptpd");
        sb.seed(with(server(), {{"pptpd_enable", enable}}));
        // Stands for a server that is already running: a start that stopped the old daemon first
        // and looked at pptpd_enable afterwards would end it.
        pid_t running = sb.fake_daemon("pptpd");
        ASSERT_EQ(sb.run({"service", "pptpd", "start"}).status, 0);
        EXPECT_TRUE(sb.alive(running)) << "pptpd_enable '" << enable << "'";
        EXPECT_FALSE(sb.exists("/tmp/pptpd"));
        EXPECT_TRUE(sb.calls("pptpd").empty());
    }
}

TEST(Pptpd, StartStopsTheOldServerAndLaunchesWithItsFiles) {
    Sandbox sb;
    sb.shim("pptpd");
    sb.seed(server());
    // The relay is a process of its own and must go as well, even though pptpd_bcrelay is not set
    // for the new start.
    pid_t old_server = sb.fake_daemon("pptpd"), old_relay = sb.fake_daemon("bcrelay");
    ASSERT_EQ(sb.run({"service", "pptpd", "start"}).status, 0);
    EXPECT_FALSE(sb.alive(old_server));
    EXPECT_FALSE(sb.alive(old_relay));
    // Comparing the whole list of calls also proves that the daemon is launched once and not
    // twice.
    EXPECT_EQ(sb.calls("pptpd"), (std::vector<Args>{{"-c", "/tmp/pptpd/pptpd.conf", "-o", OPTIONS}}));
    EXPECT_EQ(mode_of(sb, "/tmp/pptpd"), "744");
    // The accounts hold plain passwords, so only the owner may read them; the two scripts below
    // need the owner's execute bit for pppd to run them.
    EXPECT_EQ(mode_of(sb, "/tmp/pptpd/chap-secrets"), "600");
    EXPECT_EQ(mode_of(sb, "/tmp/pptpd/ip-up"), "744");
    EXPECT_EQ(mode_of(sb, "/tmp/pptpd/ip-down"), "744");
}

TEST(Pptpd, DaemonConfigurationAndAccountsAsConfigured) {
    Started s(server({{"pptpd_bcrelay", "1"}}));
    // The whole file is compared, which fixes the order of the lines and rules out extra ones. The
    // relay line takes its interface from lan_ifname.
    EXPECT_EQ(s.file("/tmp/pptpd/pptpd.conf"),
              "bcrelay br0\nconnections 10\nlocalip 192.168.1.1\nremoteip 192.168.1.100-109\n");
    // The account list is the user's own secrets text, as given.
    EXPECT_EQ(s.file("/tmp/pptpd/chap-secrets"),
              "alice * secret1 *\n\"bob smith\" * \"pw 2\" 192.168.1.105\n");
    for (const char *peer : {"alice", "bob smith"})
        EXPECT_EQ(server_dryrun(s.sb, OPTIONS, "/tmp/pptpd/chap-secrets", peer).status, 0) << peer;
    // The counter-check: if a name without an account passed too, the two passes above would prove
    // nothing about the secrets file.
    EXPECT_TRUE(no_secret_for_peer(server_dryrun(s.sb, OPTIONS, "/tmp/pptpd/chap-secrets", "mallory")));
}

TEST(Pptpd, AddressListsThatDoNotParseAreLeftOut) {
    // Four of the five values are unusable: a line break after the range, a word for a number, and
    // a blank in the interface name that the relay needs. Only pptpd_lip, a list of an address and
    // a range, may come through.
    Started s(server({{"pptpd_rip", "192.168.1.100-109\nlogwtmp"}, {"pptpd_conn", "ten"},
                      {"pptpd_lip", "192.168.1.1,192.168.2.1-5"}, {"pptpd_bcrelay", "1"}, {"lan_ifname", "br0 x"}}));
    EXPECT_EQ(s.file("/tmp/pptpd/pptpd.conf"), "localip 192.168.1.1,192.168.2.1-5\n");
    EXPECT_TRUE(s.sb.logged("pptpd_rip is not valid for remoteip"));
}

// The daemon's own reading of its file: it starts, listens on 1723 and
// answers a Start-Control-Connection-Request with a Reply (message type 2,
// result 1: success). Debian's pptpd checks that its pppd is executable by
// the caller, which a user namespace's root is not for the set-uid original:
// the sandbox gets a private copy in its place.
TEST(Pptpd, RealDaemonAnswersAControlConnection) {
    Sandbox sb;
    sb.seed(server());
    // Loopback has to be up because the client below connects to 127.0.0.1. The && chain makes any
    // failed step fail the assertion.
    ASSERT_EQ(sb.sh("ip link set lo up && cp /usr/sbin/pppd /tmp/pppd.copy && chmod 0755 /tmp/pppd.copy && "
                    "mount --bind /tmp/pppd.copy /usr/sbin/pppd")
                  .status,
              0);
    ASSERT_EQ(sb.run({"service", "pptpd", "start"}).status, 0);
    // The blank after the port keeps a longer number such as 17230 from matching.
    auto listening = [&] { return sb.sh("busybox netstat -ltn | grep -q ':1723 '").status == 0; };
    // The daemon may still be opening its socket when the start returns, so the port is polled
    // instead of checked once.
    ASSERT_TRUE(Sandbox::wait_until(listening)) << sb.sh("busybox netstat -ltn; ps").out;
    // Length 156, control message, magic cookie, type 1, protocol 1.0,
    // framing and bearer capabilities, then host and vendor names (zeros).
    const std::string request = "printf '\\000\\234\\000\\001\\032\\053\\074\\115\\000\\001\\000\\000\\001\\000"
                                "\\000\\000\\000\\000\\000\\003\\000\\000\\000\\003\\000\\000\\000\\000'; "
                                "head -c 128 /dev/zero";
    // The printf sends 28 bytes and head adds 128, which makes the 156 that the request gives as
    // its length. The sleep holds the client's input open so that nc does not see its end before
    // the reply is there, and the timeout bounds the wait if no reply comes. 24 bytes of the
    // answer become 48 hex digits.
    RunResult r = sb.sh("{ " + request + "; sleep 2; } | timeout 5 busybox nc 127.0.0.1 1723 | head -c 24 | "
                        "od -An -tx1 | tr -d ' \\n'");
    // 32 digits are the first 16 bytes: length 009c, control message 0001, the cookie, type 0002,
    // two reserved bytes, version 0100, result 01 and error 00. What follows depends on the daemon
    // and is not compared.
    EXPECT_EQ(r.out.substr(0, 32), "009c00011a2b3c4d0002000001000100") << r.out << r.err;
    ASSERT_EQ(sb.run({"service", "pptpd", "stop"}).status, 0);
    EXPECT_EQ(sb.run({"pidof", "pptpd"}).out, "");
}

TEST(Pptpd, RadiusClientFilesAsConfigured) {
    Started s(server({{"pptpd_radius", "1"}, {"pptpd_radserver", "10.0.0.9"}, {"pptpd_radpass", "k3y"},
                      {"pptpd_radport", "1645"}, {"pptpd_acctport", "1646"}}));
    std::string conf = s.file("/tmp/pptpd/radius/radiusclient.conf");
    for (const char *line : {"auth_order radius", "servers /tmp/pptpd/radius/servers", "radius_retries 3",
                             "authserver 10.0.0.9:1645", "acctserver 10.0.0.9:1646"})
        EXPECT_TRUE(has_line(conf, line)) << line << "\n" << conf;
    // The key is filed under the server's name without a port, while the two server lines in
    // radiusclient.conf carry the port after a colon.
    EXPECT_EQ(s.file("/tmp/pptpd/radius/servers"), "10.0.0.9\tk3y\n");
    // This file holds the shared key in plain text, hence the same mode as the account list.
    EXPECT_EQ(mode_of(s.sb, "/tmp/pptpd/radius/servers"), "600");
    EXPECT_EQ(mode_of(s.sb, "/tmp/pptpd/radius"), "744");
    EXPECT_EQ(server_dryrun(s.sb, OPTIONS).status, 0) << "the RADIUS plug-in takes its options";
}

TEST(Pptpd, RadiusDefaultsAndUnusableValues) {
    {
        // With no ports set, the authentication server gets the service name "radius" as its port,
        // and there is no accounting line at all.
        Started s(server({{"pptpd_radius", "1"}, {"pptpd_radserver", "radius.example.net"}, {"pptpd_radpass", "k"}}));
        std::string conf = s.file("/tmp/pptpd/radius/radiusclient.conf");
        EXPECT_TRUE(has_line(conf, "authserver radius.example.net:radius")) << conf;
        EXPECT_EQ(conf.find("acctserver"), std::string::npos) << conf;
    }
    // A key with a line break would add a server line: no RADIUS files at all.
    Started s(server({{"pptpd_radius", "1"}, {"pptpd_radserver", "10.0.0.9"}, {"pptpd_radpass", "k\n10.6.6.6 x"}}));
    EXPECT_FALSE(s.sb.exists("/tmp/pptpd/radius/servers"));
    EXPECT_TRUE(has_line(s.file(OPTIONS), "plugin radius.so"));
    // The key is a secret, so a message about refusing it must not quote it; its second line is
    // the part searched for.
    for (const std::string &line : s.sb.log_lines()) EXPECT_EQ(line.find("10.6.6.6"), std::string::npos) << line;
}

// The scripts exist only after the service has written them, so a test calls start() before up()
// or down(). Lists, rules and recorded calls stay in the one sandbox from step to step.
class PptpdScripts : public ::testing::Test {
protected:
    // ASSERT_EQ returns from this helper only: a failed start is reported, but the calling test
    // goes on. The startservice shim records what ip-up asks for without carrying it out.
    void start(const Settings &extra = {}) {
        sb.shim("pptpd");
        sb.shim("startservice");
        sb.seed(server(extra));
        ASSERT_EQ(sb.run({"service", "pptpd", "start"}).status, 0);
    }
    RunResult up(const Link &l) { return run_script(sb, "/tmp/pptpd/ip-up", l); }
    // sent and rcvd are byte counts as text; the peer database keeps them divided by 1024.
    RunResult down(const Link &l, const std::string &seconds, const std::string &sent, const std::string &rcvd) {
        return run_script(sb, "/tmp/pptpd/ip-down", l, counts(seconds, sent, rcvd));
    }
    // A missing file reads as empty, so a comparison with "" holds for a file that is gone as well
    // as for one that was emptied.
    std::string file(const std::string &path) { return sb.read(path).value_or(""); }
    Sandbox sb;
};

TEST_F(PptpdScripts, UpListsTheClientAndOpensTheTunnelDownCountsIt) {
    start();
    Link alice;
    ASSERT_EQ(up(alice).status, 0);
    EXPECT_EQ(file("/tmp/pptp_connected"), "4242 ppp0 192.168.1.100 198.51.100.7 alice\n");
    EXPECT_EQ(sb.calls("startservice"), (std::vector<Args>{{"set_routes", "-f"}}));
    std::string filter = rules(sb), nat = rules(sb, "nat");
    EXPECT_NE(filter.find("-A INPUT -i ppp0 -j ACCEPT"), std::string::npos) << filter;
    EXPECT_NE(filter.find("-A FORWARD -i ppp0 -j ACCEPT"), std::string::npos) << filter;
    EXPECT_NE(nat.find("-A PREROUTING -i ppp0 -p udp -m udp --sport 9 -j DNAT --to-destination 192.168.1.255"),
              std::string::npos)
        << nat;

    ASSERT_EQ(down(alice, "600", "2048", "1048576").status, 0);
    EXPECT_EQ(file("/tmp/pptp_connected"), "");
    // The fields are name, seconds, KiB sent and KiB received: 2048 / 1024 = 2 and 1048576 / 1024
    // = 1024.
    EXPECT_EQ(file("/tmp/pptp_peer.db"), "alice 600 2 1024\n");
    // Searching for the bare interface name catches a leftover rule in any chain of the table.
    EXPECT_EQ(rules(sb).find("ppp0"), std::string::npos) << rules(sb);
    EXPECT_EQ(rules(sb, "nat").find("ppp0"), std::string::npos) << rules(sb, "nat");
}

TEST_F(PptpdScripts, PeerThatConnectsTwiceKeepsOneLineWithTheSums) {
    start();
    // 42 is both the start and the end of 4242, and alice is the start of alice2, so taking a line
    // out by a partial match would hit the wrong client.
    Link alice, alicia{.pid = "42", .peer = "alice2"};
    ASSERT_EQ(up(alice).status, 0);
    ASSERT_EQ(up(alicia).status, 0);
    ASSERT_EQ(down(alice, "60", "4096", "1024").status, 0);
    EXPECT_EQ(file("/tmp/pptp_connected"), "42 ppp0 192.168.1.100 198.51.100.7 alice2\n")
        << "pid 4242 must not take pid 42 along";
    ASSERT_EQ(down(alicia, "5", "0", "0").status, 0);
    ASSERT_EQ(up(alice).status, 0);
    ASSERT_EQ(down(alice, "40", "3072", "2048").status, 0);
    // alice's two sessions add up to 60 + 40 = 100 seconds, 4 + 3 = 7 KiB sent and 1 + 2 = 3 KiB
    // received. Her line now stands after alice2's because her last session ended later.
    EXPECT_EQ(file("/tmp/pptp_peer.db"), "alice2 5 0 0\nalice 100 7 3\n");
}

// The peer's name comes from the client logging in: it is data everywhere.
TEST_F(PptpdScripts, PeerNamesAreNeverScriptText) {
    start();
    // ${IFS} stands in for a blank, since a name with a real blank is not counted and would never
    // get as far as the database. ".*" used as a pattern would match the lines of the names before
    // it and swallow them.
    const std::string hostile[] = {"$(touch${IFS}/tmp/owned)", "`touch${IFS}/tmp/owned`", "x;touch${IFS}/tmp/owned",
                                   ".*", "alice"};
    int n = 0;
    for (const std::string &peer : hostile) {
        Link l{.pid = std::to_string(100 + n++), .peer = peer};
        ASSERT_EQ(up(l).status, 0) << peer;
        ASSERT_EQ(down(l, "1", "1024", "1024").status, 0) << peer;
    }
    EXPECT_FALSE(sb.exists("/tmp/owned"));
    std::string db = file("/tmp/pptp_peer.db");
    // Every name must have a line of its own with its own counts; a merged or replaced line would
    // leave one of them missing.
    for (const std::string &peer : hostile) EXPECT_TRUE(has_line(db, peer + " 1 1 1")) << peer << "\n" << db;
    // A name with a blank or a line break would add fields or lines: not counted.
    Link spaced{.pid = "7", .peer = "eve 99999 0 0\nmallory"};
    // The scripts still succeed for such a name; they only leave both lists as they were.
    EXPECT_EQ(up(spaced).status, 0);
    EXPECT_EQ(down(spaced, "1", "1", "1").status, 0);
    EXPECT_EQ(file("/tmp/pptp_peer.db"), db);
    EXPECT_EQ(file("/tmp/pptp_connected"), "");
}

TEST_F(PptpdScripts, UsersScriptRunsInBoth) {
    // The text of this one setting ends up in both scripts, so it sees the interface as $1 and the
    // peer's name in the environment on connect and on disconnect alike.
    start({{"pptpd_ipdown_script", "echo \"$1 $PEERNAME\" >> /tmp/user-script.log"}});
    Link alice;
    ASSERT_EQ(up(alice).status, 0);
    ASSERT_EQ(down(alice, "1", "1", "1").status, 0);
    EXPECT_EQ(file("/tmp/user-script.log"), "ppp0 alice\nppp0 alice\n");
}

// The limits come from the RADIUS reply, as pppd's radattr plug-in writes it.
// This kernel has no police action, so the policer's filter is read from the
// recorded tc call; the queueing disciplines from the kernel.
TEST_F(PptpdScripts, RadiusLimitsShapeTheClientsInterface) {
    start({{"pptpd_radius", "1"}, {"pptpd_radserver", "10.0.0.9"}, {"pptpd_radpass", "k"}});
    // The calls are recorded and still passed on to the real tc, because the queueing disciplines
    // are read back from the kernel below.
    sb.shim("tc", harness::Shim{.run_real = true});
    // There is no real PPP link here, so one end of a veth pair takes the name ppp0 and gives tc a
    // device to work on.
    ASSERT_EQ(sb.sh("ip link add ppp0 type veth peer name ppp0-peer && ip link set ppp0 up").status, 0);
    // One attribute name is in lower case and the other in mixed case; both have to be recognised.
    sb.write("/var/run/radattr.ppp0", "Framed-IP-Address 192.168.1.100\nrp-upstream-speed-limit 512\n"
                                       "RP-Downstream-Speed-Limit 2048\n");
    Link alice;
    ASSERT_EQ(up(alice).status, 0);
    std::string qdiscs = sb.run({"tc", "qdisc", "show", "dev", "ppp0"}).out;
    // Upstream traffic enters the router through ppp0 and is policed at the ingress, with 512
    // becoming 512kbit; downstream traffic leaves through ppp0 and is shaped by the tbf at the
    // root, with 2048 becoming 2048Kbit.
    EXPECT_NE(qdiscs.find("qdisc ingress ffff:"), std::string::npos) << qdiscs;
    EXPECT_NE(qdiscs.find("qdisc tbf"), std::string::npos) << qdiscs;
    EXPECT_NE(qdiscs.find("root"), std::string::npos) << qdiscs;
    EXPECT_NE(qdiscs.find("rate 2048Kbit"), std::string::npos) << qdiscs;
    const Args policer = {"filter", "add", "dev", "ppp0", "parent", "ffff:", "protocol", "ip", "prio", "50", "u32",
                          "match", "ip", "src", "0.0.0.0/0", "police", "rate", "512kbit", "burst", "512kbit", "drop",
                          "flowid", ":1"};
    auto calls = sb.calls("tc");
    // Only this one call is looked for, so other tc calls and their order stay free.
    EXPECT_NE(std::find(calls.begin(), calls.end(), policer), calls.end());
    ASSERT_EQ(down(alice, "1", "1", "1").status, 0);
    qdiscs = sb.run({"tc", "qdisc", "show", "dev", "ppp0"}).out;
    EXPECT_EQ(qdiscs.find("tbf"), std::string::npos) << qdiscs;
    EXPECT_EQ(qdiscs.find("ingress"), std::string::npos) << qdiscs;
}

TEST_F(PptpdScripts, RadiusAttributesThatAreNoNumbersShapeNothing) {
    start({{"pptpd_radius", "1"}});
    // The device must exist: without it no discipline could be set, and finding none would prove
    // nothing.
    ASSERT_EQ(sb.sh("ip link add ppp0 type veth peer name ppp0-peer && ip link set ppp0 up").status, 0);
    // Shell text and a zero are both refused as rates, so neither direction gets a discipline.
    sb.write("/var/run/radattr.ppp0", "RP-Upstream-Speed-Limit $(touch${IFS}/tmp/owned)\n"
                                       "RP-Downstream-Speed-Limit 0\n");
    ASSERT_EQ(up(Link{}).status, 0);
    EXPECT_FALSE(sb.exists("/tmp/owned"));
    std::string qdiscs = sb.run({"tc", "qdisc", "show", "dev", "ppp0"}).out;
    EXPECT_EQ(qdiscs.find("tbf"), std::string::npos) << qdiscs;
    EXPECT_EQ(qdiscs.find("ingress"), std::string::npos) << qdiscs;
}

// The peer database lives in /tmp and is carried over on the flash file
// system, which is only written when it is mounted.
TEST(Pptpd, PeerDatabaseGoesToFlashAndComesBack) {
    Sandbox sb;
    sb.shim("pptpd");
    sb.seed(server());
    ASSERT_EQ(sb.sh("mount -t tmpfs none /jffs").status, 0);
    sb.write("/tmp/pptp_peer.db", "alice 60 1 2\n");
    sb.write("/tmp/pptp_connected", "4242 ppp0 192.168.1.100 198.51.100.7 alice\n");
    pid_t running = sb.fake_daemon("pptpd");
    ASSERT_EQ(sb.run({"service", "pptpd", "stop"}).status, 0);
    EXPECT_FALSE(sb.alive(running));
    EXPECT_FALSE(sb.exists("/tmp/pptp_connected"));
    EXPECT_EQ(sb.read("/jffs/etc/pptpd/pptp_peer.db").value_or(""), "alice 60 1 2\n");
    EXPECT_TRUE(sb.logged("pptpd: daemon successfully stopped"));

    // The counts differ from those saved before, so the start is seen to read the flash copy and
    // not something left over from the stop.
    sb.write("/jffs/etc/pptpd/pptp_peer.db", "alice 90 3 4\n");
    ASSERT_EQ(sb.sh("rm /tmp/pptp_peer.db").status, 0);
    ASSERT_EQ(sb.run({"service", "pptpd", "start"}).status, 0);
    EXPECT_EQ(sb.read("/tmp/pptp_peer.db").value_or(""), "alice 90 3 4\n");
}

TEST(Pptpd, UnmountedFlashIsNeverWritten) {
    Sandbox sb;
    sb.shim("pptpd");
    // The settings name jffs as a USB mount point, yet nothing is mounted there. Whether to write
    // has to depend on the actual mount and not on these settings.
    sb.seed(with(server(), {{"usb_enable", "1"}, {"usb_storage", "1"}, {"usb_automnt", "1"}, {"usb_mntpoint", "jffs"}}));
    sb.write("/tmp/pptp_peer.db", "alice 60 1 2\n");
    ASSERT_EQ(sb.run({"service", "pptpd", "start"}).status, 0);
    ASSERT_EQ(sb.run({"service", "pptpd", "stop"}).status, 0);
    EXPECT_FALSE(sb.exists("/jffs/etc"));
}

TEST(Pptpd, MainRoutineStartsStopsAndTellsItsUsage) {
    Sandbox sb;
    sb.shim("pptpd");
    sb.seed(server());
    // No word at all and an unknown word end the same way, with the usage text on standard error.
    for (const Args &bad : {Args{}, Args{"reload"}}) {
        Args argv = {"service", "pptpd", "main"};
        argv.insert(argv.end(), bad.begin(), bad.end());
        RunResult r = sb.run(argv);
        EXPECT_EQ(r.status, 22);
        EXPECT_EQ(r.err, "usage: poptop [start|stop|restart]\n");
    }
    pid_t running = sb.fake_daemon("pptpd");
    // A restart ends the running daemon and launches exactly one new one. The recorded calls add
    // up over the whole test, from one here to two after the next start.
    EXPECT_EQ(sb.run({"service", "pptpd", "main", "restart"}).status, 0);
    EXPECT_FALSE(sb.alive(running));
    EXPECT_EQ(sb.calls("pptpd").size(), 1u);
    EXPECT_EQ(sb.run({"service", "pptpd", "main", "--start--"}).status, 0) << "words match as substrings";
    EXPECT_EQ(sb.calls("pptpd").size(), 2u);
    running = sb.fake_daemon("pptpd");
    EXPECT_EQ(sb.run({"service", "pptpd", "main", "stop"}).status, 0);
    EXPECT_FALSE(sb.alive(running));
    // Still two: the stop launched nothing.
    EXPECT_EQ(sb.calls("pptpd").size(), 2u);
}

}  // namespace
