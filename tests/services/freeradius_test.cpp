// RADIUS server: the flash copy of the configuration tree with its patched
// and generated files, loaded by the real daemon (freeradius -XC) and then
// asked by radtest: a user with limits gets the reply attributes, a wrong
// password and an expired user are refused; certificates made on first use;
// the values the settings carry never change what the files say.
// Debian's tree is laid out where the image has its own
// (tests/harness/freeradius_tree.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/freeradius_tree.h"
#include "tests/harness/sandbox.h"
#include "tests/harness/test_data.h"

namespace {

using harness::RunResult;
using harness::Sandbox;
using harness::Settings;
using harness::with;

// The flash copy that the service writes and the daemon loads. Tests also use its absence as the
// sign that a start did nothing.
constexpr const char *TREE = "/jffs/etc/freeradius";
constexpr const char *USERS = "/jffs/etc/freeradius/mods-config/files/authorize";
constexpr const char *CLIENTS = "/jffs/etc/freeradius/clients.conf";
// Mixes both kinds of quote, a dollar and a hash, which a careless writer would let end the
// string, expand or start a comment. In clients.conf it has to appear as 's3cr\'et"$#', with just
// the single quote escaped.
constexpr const char *SECRET = "s3cr'et\"$#";
// Used both as the radius_port setting and as radtest's target, so the two cannot drift apart. It
// differs from the standard 1812, which lets a test tell a patched listener from an unpatched one.
constexpr const char *PORT = "1645";

// One usable, enabled user record i of the platform's database.
Settings user(int i, const std::string &name, const std::string &password, const Settings &more = {}) {
    // Record 0 gets keys such as radius_user0_name. Callers pass the names in more without this
    // prefix.
    std::string p = "radius_user" + std::to_string(i) + "_";
    Settings s = {{p + "usable", "1"}, {p + "enabled", "1"}, {p + "name", name}, {p + "passwd", password}};
    // Assignment overwrites, so more can also replace the defaults above: {"enabled", "0"} turns
    // the record off. An insert would keep the "1".
    for (const auto &[k, v] : more) s[p + k] = v;
    return s;
}

Settings client(int i, const std::string &address, const std::string &secret) {
    std::string p = "radius_client" + std::to_string(i) + "_";
    return {{p + "usable", "1"}, {p + "ipaddr", address}, {p + "secret", secret}};
}

// Seven users: limits both ways, down only, up only, an expired one, one
// switched off, one whose slot is free, and a password full of the users
// file's own characters.
Settings radius_settings(const Settings &extra = {}) {
    // The counts bound the indexes that are read: 7 covers users 0 to 6 and 2 covers clients 0 and
    // 1. A test that adds records has to raise the count as well, or its records would go unread
    // and prove nothing.
    Settings s = {{"radius_enabled", "1"},     {"radius_port", PORT},         {"radius_passphrase", "Pass/w&rd"},
                  {"radius_common", "Lab RADIUS"}, {"radius_country", "NL"},   {"radius_clientcount", "2"},
                  {"radius_usercount", "7"},   {"wan_hostname", "velmar-gw"}};
    // insert keeps a key that is already there, which does no harm here because each record has
    // its own numbered prefix.
    for (const Settings &part :
         {client(0, "127.0.0.1", SECRET), client(1, "192.168.1.0/24", "lan-secret"),
          user(0, "alice", "alice-pw", {{"downstream", "1000"}, {"upstream", "200"}, {"expiration", "40000"}}),
          user(1, "dora", "dora-pw", {{"downstream", "1000"}}), user(2, "upton", "upton-pw", {{"upstream", "64"}}),
          user(3, "old", "old-pw", {{"expiration", "19723"}}), user(4, "off", "off-pw", {{"enabled", "0"}}),
          user(5, "free", "free-pw", {{"usable", "0"}}), user(6, "quoter", "it's \\\"%{exec:/bin/touch /tmp/owned}")})
        s.insert(part.begin(), part.end());
    // Laid on last, so a test's own values win over everything above.
    return with(s, extra);
}

// What radius_settings() must produce, byte for byte. Speeds are multiplied by 1024 for the WISPr
// attributes: 1000 gives 1024000, 200 gives 204800 and 64 gives 65536. Expirations are days since
// 1 January 1970, so 19723 is 01 Jan 2024 and 40000 is 08 Jul 2079. The users "off" and "free"
// have no entry. In quoter's password the single quote and the backslash are escaped, while the
// double quote stays as it is.
const char *const EXPECTED_USERS =
    "$INCLUDE users.manual\n"
    "DEFAULT FreeRADIUS-Proxied-To == 127.0.0.1\n"
    "\tSession-Timeout := 3600,\n"
    "\tUser-Name := \"%{User-Name}\",\n"
    "\tAcct-Interim-Interval := 300,\n"
    "\tFall-Through = Yes\n"
    "\n"
    "alice        Cleartext-Password := 'alice-pw', Expiration == \"08 Jul 2079\"\n"
    "\tWISPr-Bandwidth-Max-Down := 1024000,\n"
    "\tRP-Downstream-Speed-Limit := 1000,\n"
    "\tWISPr-Bandwidth-Max-Up := 204800,\n"
    "\tRP-Upstream-Speed-Limit := 200\n"
    "\n"
    "dora        Cleartext-Password := 'dora-pw'\n"
    "\tWISPr-Bandwidth-Max-Down := 1024000,\n"
    "\tRP-Downstream-Speed-Limit := 1000\n"
    "\n"
    "upton        Cleartext-Password := 'upton-pw'\n"
    "\tWISPr-Bandwidth-Max-Up := 65536,\n"
    "\tRP-Upstream-Speed-Limit := 64\n"
    "\n"
    "old        Cleartext-Password := 'old-pw', Expiration == \"01 Jan 2024\"\n"
    "\n"
    "quoter        Cleartext-Password := 'it\\'s \\\\\"%{exec:/bin/touch /tmp/owned}'\n"
    "\n";

// Read inside: /jffs is a file system of the sandbox's own.
std::string mode_of(const Sandbox &sb, const std::string &path) { return sb.run({"stat", "-c", "%a", path}).out; }

// A router with Debian's tree in the image's place and a flash file system.
class Radius : public ::testing::Test {
protected:
    // Runs before each test with that test's own sandbox. A fatal failure here keeps the test body
    // from running.
    void SetUp() override {
        ASSERT_EQ(harness::install_freeradius_tree(sb), "");
        ASSERT_EQ(sb.sh("ip link set lo up && mount -t tmpfs none /jffs").status, 0);
    }
    // Returns when the command does, which can be before the daemon is up. Tests that talk to it
    // first wait for running().
    RunResult start(const Settings &s) {
        sb.seed(s);
        return sb.run({"service", "freeradius", "start"});
    }
    // The daemon's own check of the whole tree.
    void expect_tree_loads() {
        // -C makes the daemon check the configuration and exit, -X prints what it reads, and -d
        // points it at the flash copy. It takes no part in serving, so it can run beside a live
        // daemon.
        RunResult r = sb.run({"freeradius", "-XC", "-d", TREE});
        // Shows just the last 3000 characters, where an error ends up: 5000 characters are cut
        // from offset 2000. The comparison comes first because the unsigned subtraction would wrap
        // on shorter output.
        EXPECT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0) << r.err;
        EXPECT_NE(r.out.find("Configuration appears to be OK"), std::string::npos);
    }
    // radtest's request for user with password (written for radclient's
    // reader: backslashes and quotes escaped) and what came back.
    std::string login(const std::string &name, const std::string &password, const std::string &secret = SECRET) {
        // Undone again by radclient's reader, so the server sees the password as passed in. For
        // example a\"b is sent as a\\\"b; single quotes need nothing.
        std::string escaped;
        for (char c : password) {
            if (c == '\\' || c == '"') escaped += '\\';
            escaped += c;
        }
        // The "0" is the NAS port number radtest asks for. The exit status is dropped: callers
        // judge by the Access-Accept or Access-Reject in the text.
        RunResult r = sb.run({"radtest", "-4", name, escaped, std::string("127.0.0.1:") + PORT, "0", secret});
        return r.out;
    }
    // The service's daemon goes by the name radiusd, although the check above invokes the program
    // as freeradius.
    bool running() { return !sb.run({"pidof", "radiusd"}).out.empty(); }
    Sandbox sb;
};

// The end-to-end case: settings become the users file, the daemon loads it, and real requests show
// that the entries mean what the text suggests.
TEST_F(Radius, DaemonLoadsTheTreeAndAnswersWithTheUsersLimits) {
    RunResult r = start(radius_settings());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(Sandbox::wait_until([&] { return running(); })) << r.out << r.err;
    EXPECT_EQ(sb.read(USERS).value_or(""), EXPECTED_USERS);
    expect_tree_loads();

    std::string accepted = login("alice", "alice-pw");
    EXPECT_NE(accepted.find("Received Access-Accept"), std::string::npos) << accepted;
    // radtest prints received attributes with "=", where the users file assigns them with ":=".
    for (const char *attribute : {"WISPr-Bandwidth-Max-Down = 1024000", "RP-Downstream-Speed-Limit = 1000",
                                  "WISPr-Bandwidth-Max-Up = 204800", "RP-Upstream-Speed-Limit = 200"})
        EXPECT_NE(accepted.find(attribute), std::string::npos) << attribute << "\n" << accepted;
    std::string up_only = login("upton", "upton-pw");
    EXPECT_NE(up_only.find("Received Access-Accept"), std::string::npos) << up_only;
    EXPECT_NE(up_only.find("RP-Upstream-Speed-Limit = 64"), std::string::npos) << up_only;

    // Four different reasons for the same refusal: a wrong password, an expiration in the past,
    // and two users that were never written to the file because they are switched off or their
    // slot is free.
    for (auto [name, password] : {std::pair{"alice", "wrong"}, {"old", "old-pw"}, {"off", "off-pw"},
                                  {"free", "free-pw"}}) {
        std::string refused = login(name, password);
        EXPECT_NE(refused.find("Received Access-Reject"), std::string::npos) << name << "\n" << refused;
    }
    // The password is the user's exactly, and nothing in it is expanded.
    std::string quoted = login("quoter", "it's \\\"%{exec:/bin/touch /tmp/owned}");
    // Acceptance shows that the escaping in the users file and the daemon's unescaping cancel out
    // exactly. Had the %{exec:...} part been expanded, the touch would have left /tmp/owned
    // behind.
    EXPECT_NE(quoted.find("Received Access-Accept"), std::string::npos) << quoted;
    EXPECT_FALSE(sb.exists("/tmp/owned"));
}

TEST_F(Radius, AuthenticationListenersTakeThePortAccountingKeepsItsOwn) {
    ASSERT_EQ(start(radius_settings()).status, 0);
    ASSERT_TRUE(Sandbox::wait_until([&] { return running(); }));
    // The colon and the trailing space delimit the port, so looking for 181 would not match 1812.
    // The list holds listening UDP sockets in numeric form.
    auto bound = [&](const std::string &port) {
        return sb.sh("busybox netstat -lun | grep -q ':" + port + " '").status == 0;
    };
    // The process exists before its sockets do, so running() alone is not enough. Once the
    // authentication port is bound, the other two ports can be judged.
    ASSERT_TRUE(Sandbox::wait_until([&] { return bound(PORT); })) << sb.sh("busybox netstat -lun").out;
    EXPECT_TRUE(bound("1813")) << sb.sh("busybox netstat -lun").out;
    // The standard authentication port must be free: a listener still on it would mean that one
    // was not moved to radius_port.
    EXPECT_FALSE(bound("1812")) << sb.sh("busybox netstat -lun").out;
}

// An unchanged process id shows that the daemon survived the second start, and the log shows that
// no other launch was even tried, which would be missed if a second process had quit at once.
TEST_F(Radius, SecondStartOnlyReloads) {
    ASSERT_EQ(start(radius_settings()).status, 0);
    ASSERT_TRUE(Sandbox::wait_until([&] { return running(); }));
    std::string pid = sb.run({"pidof", "radiusd"}).out;
    ASSERT_EQ(sb.run({"service", "freeradius", "start"}).status, 0);
    EXPECT_EQ(sb.run({"pidof", "radiusd"}).out, pid);
    int launches = 0;
    // find's comparison yields 0 or 1, so this counts the matching lines.
    for (const std::string &line : sb.log_lines()) launches += line.find("exec: radiusd -d") != std::string::npos;
    EXPECT_EQ(launches, 1);
    ASSERT_EQ(sb.run({"service", "freeradius", "stop"}).status, 0);
    // Not polled: stop has to return only after the daemon is gone.
    EXPECT_FALSE(running());
}

// The certificates are read straight after the start, without waiting, so the start has to finish
// making them before it returns.
TEST_F(Radius, CertificatesCarryTheSubjectAndThePassphrase) {
    ASSERT_EQ(start(radius_settings()).status, 0);
    RunResult subject = sb.run({"openssl", "x509", "-in", "/jffs/etc/freeradius/certs/server.pem", "-noout", "-subject"});
    EXPECT_NE(subject.out.find("C = NL"), std::string::npos) << subject.out << subject.err;
    EXPECT_NE(subject.out.find("CN = Lab RADIUS"), std::string::npos) << subject.out;
    EXPECT_NE(subject.out.find("O = Velmar"), std::string::npos) << subject.out;
    // Opening the key proves the passphrase it was encrypted with. "Pass/w&rd" holds a slash and
    // an ampersand, both special in sed-style replacements, so it would come out changed if it
    // were treated as a pattern instead of a value.
    RunResult key = sb.run({"openssl", "rsa", "-in", "/jffs/etc/freeradius/certs/server.key", "-passin",
                            "pass:Pass/w&rd", "-noout"});
    EXPECT_EQ(key.status, 0) << key.err;
    std::string eap = sb.read("/jffs/etc/freeradius/mods-available/eap").value_or("");
    EXPECT_NE(eap.find("\t\tprivate_key_password = 'Pass/w&rd'\n"), std::string::npos);
    // Compares grep's count and not its status, because grep exits with 1 when it finds nothing. A
    // missing file would print no count at all and fail here too.
    EXPECT_EQ(sb.sh("grep -c 'private_key_password = whatever' /jffs/etc/freeradius/mods-available/eap").out, "0\n");
    // Each of these files carries a password, secret or passphrase, so only its owner may read it.
    for (const char *secret_file : {USERS, CLIENTS, "/jffs/etc/freeradius/mods-available/eap",
                                    "/jffs/etc/freeradius/certs/server.cnf", "/jffs/etc/freeradius/certs/ca.cnf"})
        EXPECT_EQ(mode_of(sb, secret_file), "600\n") << secret_file;
    // This passphrase is not the factory one, so the warning must stay silent; the test with the
    // bad port covers the opposite case.
    EXPECT_FALSE(sb.logged("published factory value"));
}

// Three bad records join the two good ones: an address that tries to close its block and open
// another, a secret ending in a backslash, which would swallow the closing quote, and a secret
// with a line break. The count of 5 brings all of them within reach, and each must be left out
// whole.
TEST_F(Radius, ClientsComeFromTheDatabaseAndTheirSecretsStayValues) {
    Settings s = radius_settings({{"radius_clientcount", "5"}});
    for (const Settings &c : {client(2, "0.0.0.0/0 {\n\tsecret = x\n}\nclient 10.0.0.1", "x"),
                              client(3, "10.9.9.9", "ab\\"), client(4, "10.9.9.10", "two\nlines")})
        s.insert(c.begin(), c.end());
    ASSERT_EQ(start(s).status, 0);
    EXPECT_EQ(sb.read(CLIENTS).value_or(""),
              "$INCLUDE clients.manual\n"
              "client 127.0.0.1 {\n\tipaddr = 127.0.0.1\n\tsecret = 's3cr\\'et\"$#'\n\tshortname = Velmar-RADIUS\n}\n"
              "client 192.168.1.0/24 {\n\tipaddr = 192.168.1.0/24\n\tsecret = 'lan-secret'\n"
              "\tshortname = Velmar-RADIUS\n}\n");
    // The first line of clients.conf includes this file, so it has to exist for the daemon to load
    // the tree, even when nobody has written anything into it.
    EXPECT_TRUE(sb.exists("/jffs/etc/freeradius/clients.manual"));
    ASSERT_TRUE(Sandbox::wait_until([&] { return running(); }));
    // login() uses SECRET by default, so an accepted answer means the daemon unescaped the secret
    // in clients.conf to the same bytes radtest was given.
    EXPECT_NE(login("dora", "dora-pw").find("Received Access-Accept"), std::string::npos) << "secret read exactly";
}

// A database whose count is no number is not read: its file stays as it was.
TEST_F(Radius, DatabaseThatCannotBeReadLeavesItsFileAlone) {
    // "2; x" begins with a digit but is not a number as a whole, and must not be taken for 2.
    ASSERT_EQ(start(radius_settings({{"radius_clientcount", "2; x"}})).status, 0);
    EXPECT_EQ(sb.read(CLIENTS), sb.read("/etc/freeradius/clients.conf"));
    EXPECT_TRUE(sb.logged("radius_clientcount is no count"));
    // The two databases stand apart: the users file is still written in full although the clients'
    // count was rejected.
    EXPECT_EQ(sb.read(USERS).value_or(""), EXPECTED_USERS);
}

// Indexes 7 to 10 come into range with the count of 11. DEFAULT would be an entry for everybody,
// $INCLUDE a directive, a quote would break the name, and a line break in a password would start a
// new line. The expected file is the one for the first seven users, so none of them leaves a
// trace.
TEST_F(Radius, UserNamesTheUsersFileWouldReadOtherwiseAreLeftOut) {
    Settings s = radius_settings({{"radius_usercount", "11"}});
    for (const Settings &u : {user(7, "DEFAULT", "x"), user(8, "ev\"e", "x"), user(9, "$INCLUDE", "x"),
                              user(10, "mallory", "two\nlines")})
        s.insert(u.begin(), u.end());
    ASSERT_EQ(start(s).status, 0);
    EXPECT_EQ(sb.read(USERS).value_or(""), EXPECTED_USERS);
    expect_tree_loads();
}

// With radius_enabled "0" the start command acts as a stop: the process already running is ended
// and the flash copy is not even created.
TEST_F(Radius, DisabledServerStopsTheDaemonAndWritesNothing) {
    sb.seed(radius_settings({{"radius_enabled", "0"}}));
    pid_t daemon = sb.fake_daemon("radiusd");
    ASSERT_EQ(sb.run({"service", "freeradius", "start"}).status, 0);
    EXPECT_FALSE(sb.alive(daemon));
    EXPECT_FALSE(sb.exists(TREE));
}

// The copy lives on flash: never in the root flash under an unmounted
// /jffs, never on a nearly full one.
TEST(RadiusFlash, UnmountedOrFullFlashStartsNothing) {
    // The empty string stands for no mount at all; the other round mounts a file system of just 4
    // MB.
    for (const char *mount : {"", "mount -t tmpfs -o size=4m none /jffs"}) {
        // Created anew in each round, so the mount and any files of one cannot reach the next. The
        // class fixture is not used because its SetUp would mount /jffs without a limit.
        Sandbox sb;
        ASSERT_EQ(harness::install_freeradius_tree(sb), "");
        if (*mount) {
            ASSERT_EQ(sb.sh(mount).status, 0);
        }
        sb.seed(radius_settings());
        // Declining to start still counts as success for the command, so the checks below are what
        // tell the difference.
        ASSERT_EQ(sb.run({"service", "freeradius", "start"}).status, 0);
        EXPECT_FALSE(sb.exists(TREE)) << mount;
        EXPECT_TRUE(sb.run({"pidof", "radiusd"}).out.empty()) << mount;
    }
}

// Three inputs with different outcomes: a bad port is logged and left out, the factory passphrase
// is used but warned about, and a passphrase the certificate tools cannot take is dropped and no
// certificate made.
TEST_F(Radius, BadPortAndPassphraseAreLeftOutAndTheDefaultIsWarnedAbout) {
    ASSERT_EQ(start(radius_settings({{"radius_port", "1645\n\tport = 1"}, {"radius_passphrase", "tulipmoz"}})).status,
              0);
    EXPECT_TRUE(sb.logged("radius_port is no port"));
    EXPECT_TRUE(sb.logged("published factory value"));
    std::string site = sb.read("/jffs/etc/freeradius/sites-available/default").value_or("");
    // The line break is part of the search, so a proper "port = 1645" does not match; only the
    // line smuggled in through the setting would.
    EXPECT_EQ(site.find("port = 1\n"), std::string::npos);
    expect_tree_loads();

    // A separate sandbox, so nothing the first start wrote can affect the check that server.pem is
    // absent. Loopback stays down, as no request is sent.
    Sandbox other;
    ASSERT_EQ(harness::install_freeradius_tree(other), "");
    ASSERT_EQ(other.sh("mount -t tmpfs none /jffs").status, 0);
    other.seed(radius_settings({{"radius_passphrase", "pass phrase 'x'"}}));
    ASSERT_EQ(other.run({"service", "freeradius", "start"}).status, 0);
    EXPECT_TRUE(other.logged("radius_passphrase does not suit the certificate tools"));
    EXPECT_FALSE(other.exists("/jffs/etc/freeradius/certs/server.pem"));
    // A count of 0 also shows that the eap file is there, because grep prints no count for a
    // missing one.
    EXPECT_EQ(other.sh("grep -c \"pass phrase\" /jffs/etc/freeradius/mods-available/eap").out, "0\n");
}

// Both signs of a running job are present, the cert_running flag and a live openssl process. The
// command then succeeds without touching anything, and the flag stays "1" because it belongs to
// the job in progress.
TEST_F(Radius, CertificateRunInProgressIsLeftAlone) {
    sb.seed(radius_settings({{"cert_running", "1"}}));
    sb.fake_daemon("openssl");
    ASSERT_EQ(sb.run({"service", "gen_radius_cert", "start"}).status, 0);
    EXPECT_FALSE(sb.exists(TREE));
    EXPECT_EQ(sb.setting("cert_running"), "1");
}

// Works without the server having been started: the request alone lays out the tree and makes both
// certificates. The flag reads "0" once the command has returned, which leaves the way free for a
// later request.
TEST_F(Radius, CertificatesMadeOnRequest) {
    sb.seed(radius_settings());
    ASSERT_EQ(sb.run({"service", "gen_radius_cert", "start"}).status, 0);
    EXPECT_TRUE(sb.exists("/jffs/etc/freeradius/certs/server.pem"));
    EXPECT_TRUE(sb.exists("/jffs/etc/freeradius/certs/ca.pem"));
    EXPECT_EQ(sb.setting("cert_running"), "0");
    EXPECT_EQ(sb.run({"service", "gen_radius_cert", "stop"}).status, 0);
}

}  // namespace
