// FTP file sharing: the generated user file and configuration served by the
// real proftpd on the sandbox's loopback to curl; users log in with their
// hashed passwords, write only in read-write shares and see only their own;
// the share folders are real bind mounts of a tmpfs standing for the disc,
// unbound deepest first at the stop; values that would escape the disc or add
// a directive are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "platform/utils/share_records.h"
#include "tests/harness/sandbox.h"

namespace {

// These are paths as the sandboxed processes see them. The Sandbox calls take them as they stand,
// while a system call made by the test process itself must go through sb.host_path, as in mode_of.
constexpr const char *CONF = "/tmp/proftpd/etc/proftpd.conf";
constexpr const char *PASSWD = "/tmp/proftpd/etc/passwd";
constexpr const char *DISC = "/mnt/disc";
constexpr const char *URL = "ftp://127.0.0.1:2121/";

// Between them the users cover both flags, SMB alone and FTP alone. bob is listed in the shares
// too, so he shows that a share's user list gives no FTP access without the FTP flag.
const std::vector<samba3user> USERS = {
    {"alice", "al1ce pass", SHARE_USER_FTP | SHARE_USER_SMB},
    {"bob", "bobpass", SHARE_USER_SMB},  // no FTP
    {"carol", "c4rol", SHARE_USER_FTP},
};
// One folder is written with a leading slash and one without, and both must end up below DISC. The
// order matters: binds() is compared in mount order, which follows this list for each user. The
// last share has no FTP user, so it must leave neither a bind nor a Directory block.
const std::vector<samba3share> SHARES = {
    {DISC, "/music", "music", "rw", 0, {"alice", "bob"}},
    {DISC, "docs", "docs", "ro", 1, {"alice", "carol", "bob"}},
    {DISC, "/", "smbonly", "rw", 0, {"bob"}},
};

// The configuration up to the shares, for lan_ipaddr 127.0.0.1 and port 2121.
const std::string FIXED =
    "ServerName      Velmar\nDefaultAddress  127.0.0.1\nServerType      standalone\nDefaultServer   on\n"
    "ScoreboardFile  /tmp/proftpd/etc/proftpd.scoreboard\nPort            2121\nUmask           022\n"
    "MaxInstances    10\nMaxLoginAttempts 3\nUser            root\nGroup           root\nUseReverseDNS   off\n"
    "RootLogin       on\nAllowOverwrite  on\nAllowRetrieveRestart  on\nAllowStoreRestart  on\n"
    "<Limit WRITE>\n  DenyAll\n</Limit>\n<Limit SITE_CHMOD>\n  DenyAll\n</Limit>\nDelayEngine     off\n"
    "WtmpLog         off\nDefaultRoot     ~\n";
// FIXED denies WRITE everywhere, so only the read-write share needs an AllowAll; the read-only
// block stays empty and inherits the denial. A share gets one block however many users it has,
// since "~" stands for the home of whoever logs in.
const std::string SHARE_BLOCKS =
    "<Directory      \"~/music\">\n  <Limit WRITE>\n    AllowAll\n  </Limit>\n</Directory>\n"
    "<Directory      \"~/docs\">\n</Directory>\n";

// The status is curl's exit code, and out joins its output and its error text, so a folder listing
// and a failure message are found in the same place.
struct Curl {
    int status;
    std::string out;
};

class FtpSharing : public ::testing::Test {
protected:
    void SetUp() override {
        // The tmpfs has to be mounted before the folders are made, or it would cover them. The
        // upload source lies outside the disc, and docs/sub is there as a mount point for the
        // nested binds of the restart test.
        ASSERT_EQ(sb.sh("ip link set lo up && mkdir -p /mnt/disc && mount -t tmpfs disc /mnt/disc && "
                        "mkdir -p /mnt/disc/music /mnt/disc/docs/sub /mnt/disc/pub && "
                        "echo tune > /mnt/disc/music/a.txt && echo text > /mnt/disc/docs/d.txt && "
                        "echo open > /mnt/disc/pub/p.txt && echo up > /tmp/up.txt")
                      .status,
                  0);
    }
    void seed(const std::vector<samba3user> &users, const std::vector<samba3share> &shares,
              const std::map<std::string, std::string> &more = {}) const {
        std::map<std::string, std::string> s = {{"proftpd_enable", "1"},  {"proftpd_port", "2121"},
                                                {"lan_ipaddr", "127.0.0.1"}, {"proftpd_rad", "0"},
                                                {"samba3_users", samba3_users_value(users)},
                                                {"samba3_shares", samba3_shares_value(shares)}};
        // The extra settings go in last and by assignment, so a test can replace a default as well
        // as add a key.
        for (const auto &[k, v] : more) s[k] = v;
        sb.seed(s);
    }
    // A fatal assertion in a helper ends only the helper, so the test goes on after a failed
    // start. Status 0 does not mean that the server answers yet; tests that log in call
    // expect_serving first.
    void start() const { ASSERT_EQ(sb.run({"service", "ftpsrv", "start"}).status, 0); }

    // One curl call: exit 0, 67 (login refused), 25 (upload refused), 9/78 (no such folder or file).
    Curl curl(const std::string &login, const std::string &path, bool upload = false) const {
        // The time limit keeps a silent server from hanging the test, and -sS drops the progress
        // meter but keeps the error text for the failure message.
        std::vector<std::string> argv = {"curl", "-sS", "--max-time", "5"};
        // Without -u curl logs in as anonymous by itself, which the anonymous test relies on.
        if (!login.empty()) argv.insert(argv.end(), {"-u", login});
        if (upload) argv.insert(argv.end(), {"-T", "/tmp/up.txt"});
        argv.push_back(std::string(URL) + path);
        harness::RunResult r = sb.run(argv);
        return {r.status, r.out + r.err};
    }
    // The server answers a login once it listens (it forks away from its start).
    void expect_serving(const std::string &login) const {
        // The last answer is kept outside the lambda, so that after a timeout the message can show
        // why curl failed, together with the configuration and the log.
        Curl seen{};
        bool ok = harness::Sandbox::wait_until([&] { return (seen = curl(login, "")).status == 0; }, 10);
        ASSERT_TRUE(ok) << "curl " << seen.status << ": " << seen.out << "\n--- conf:\n"
                        << sb.read(CONF).value_or("(missing)") << "--- log:\n"
                        << sb.read(harness::LOG_FILE).value_or("");
    }
    // The server's own check of the file (prepend: lines Debian's build needs first).
    void expect_proftpd_accepts(const std::string &prepend = "") const {
        // The check runs on a copy, so prepended lines never reach the file that the server reads.
        sb.write("/tmp/oracle.conf", prepend + sb.read(CONF).value_or(""));
        harness::RunResult r = sb.run({"proftpd", "-t", "-c", "/tmp/oracle.conf"});
        EXPECT_EQ(r.status, 0) << r.out << r.err << "\n--- file:\n" << sb.read(CONF).value_or("");
        EXPECT_EQ((r.out + r.err).find("fatal"), std::string::npos) << r.out << r.err;
    }
    // Mounts are listed in the order they were made, and one mount point appears once for each
    // mount stacked on it. A folder bound twice therefore shows up as a duplicate.
    std::vector<std::string> binds() const {
        harness::RunResult r = sb.sh("awk '$2 ~ \"^/tmp/proftpd/users/\" {print $2}' /proc/self/mounts");
        std::vector<std::string> out;
        size_t start = 0;
        // Each pass takes the text up to the next line break and goes on behind it: for "a\nb\n"
        // start moves 0, 2, 4, and at 4 no break is left. Empty output gives an empty list.
        for (size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
            out.push_back(r.out.substr(start, nl - start));
        return out;
    }
    mode_t mode_of(const char *path) const {
        // The zeroed struct makes a failed stat return mode 0, which no caller expects. The mask
        // removes the file type but keeps the setuid, setgid and sticky bits.
        struct stat st {};
        EXPECT_EQ(stat(sb.host_path(path).c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }

    harness::Sandbox sb;
};

TEST_F(FtpSharing, UsersLogInWithTheHashedPasswordAndWriteOnlyInReadWriteShares) {
    seed(USERS, SHARES);
    start();
    // The whole file is compared, so a single additional directive fails the test.
    EXPECT_EQ(sb.read(CONF).value_or(""), FIXED + SHARE_BLOCKS + "AuthUserFile\t/tmp/proftpd/etc/passwd\n");
    const std::string passwd = sb.read(PASSWD).value_or("");
    // The pattern wants an MD5-crypt hash, marked by $1$, and -x matches the entire line, so no
    // further field can follow. The count of two lines proves that bob has no record.
    EXPECT_TRUE(sb.sh(std::string("grep -Eqx 'alice:\\$1\\$[^:]+:990:990:Ftp User,,,:/tmp/proftpd/users/alice:/bin/sh' ") +
                      PASSWD + " && grep -Eqx 'carol:\\$1\\$[^:]+:990:990:Ftp User,,,:/tmp/proftpd/users/carol:/bin/sh' " +
                      PASSWD + " && [ $(wc -l < " + PASSWD + ") -eq 2 ]")
                    .status == 0)
        << passwd;
    // The searched text is part of both alice's and bob's passwords.
    EXPECT_EQ(passwd.find("pass"), std::string::npos) << "a password in the clear: " << passwd;
    EXPECT_EQ(mode_of(PASSWD), 0660u);
    EXPECT_EQ(mode_of(CONF), 0600u);
    expect_proftpd_accepts();
    EXPECT_EQ(binds(), (std::vector<std::string>{"/tmp/proftpd/users/alice/music", "/tmp/proftpd/users/alice/docs",
                                                 "/tmp/proftpd/users/carol/docs"}));

    expect_serving("alice:al1ce pass");
    EXPECT_TRUE(sb.logged("proftpd: server successfully started"));
    EXPECT_EQ(curl("alice:al1ce pass", "music/").out.find("a.txt") != std::string::npos, true);
    EXPECT_EQ(curl("alice:al1ce pass", "music/new.txt", true).status, 0);
    EXPECT_EQ(sb.read("/mnt/disc/music/new.txt").value_or(""), "up\n");
    // The ids come from the user's passwd record; the file reaches the disc through the bind in
    // alice's home.
    EXPECT_EQ(sb.sh("stat -c %u:%g /mnt/disc/music/new.txt").out, "990:990\n") << "the write acted as root";

    struct Refused {
        const char *login, *path;
        bool upload;
        int status;
    };
    // An upload to docs or to the home itself fails under the general DenyAll, as only the
    // read-write share lifts it. carol gets 9 for music because that folder is not bound in her
    // home.
    const Refused refused[] = {
        {"alice:wrong", "", false, 67},         {"bob:bobpass", "", false, 67},  // SMB only
        {"alice:al1ce pass", "docs/x.txt", true, 25}, {"alice:al1ce pass", "x.txt", true, 25},
        {"carol:c4rol", "music/", false, 9},   {"carol:c4rol", "../alice/music/", false, 9},
    };
    for (const Refused &c : refused) {
        Curl r = curl(c.login, c.path, c.upload);
        EXPECT_EQ(r.status, c.status) << c.login << " " << c.path << ": " << r.out;
    }
    // The exit code only tells that curl was refused; this shows that no empty or partial file was
    // left on the disc.
    EXPECT_FALSE(sb.exists("/mnt/disc/docs/x.txt"));
    EXPECT_NE(curl("carol:c4rol", "docs/").out.find("d.txt"), std::string::npos);

    ASSERT_EQ(sb.run({"service", "ftpsrv", "stop"}).status, 0);
    EXPECT_EQ(sb.run({"pidof", "proftpd"}).out, "");
    EXPECT_TRUE(binds().empty());
    for (const char *f : {CONF, PASSWD, "/tmp/proftpd/etc/proftpd.scoreboard"}) EXPECT_FALSE(sb.exists(f)) << f;
    // A removal of the users' folders while a bind is still in place would reach through it and
    // delete the files on the disc, so unbinding has to come first.
    EXPECT_EQ(sb.read("/mnt/disc/music/a.txt").value_or(""), "tune\n") << "the stop touched the disc";
}

// A restart rereads the files in the one running server and binds each
// folder once; the stop takes off binds nested in binds, deepest first.
TEST_F(FtpSharing, RestartBindsOnceAndStopUnbindsNestedFoldersDeepestFirst) {
    seed(USERS, SHARES);
    start();
    expect_serving("carol:c4rol");
    const std::string first = sb.run({"pidof", "proftpd"}).out;
    // With only docs left, the music bind must go and docs must appear once per user, not stacked
    // on the earlier bind.
    seed(USERS, {SHARES[1]});
    ASSERT_EQ(sb.run({"service", "ftpsrv", "restart"}).status, 0);
    EXPECT_EQ(binds(), (std::vector<std::string>{"/tmp/proftpd/users/alice/docs", "/tmp/proftpd/users/carol/docs"}));
    EXPECT_TRUE(sb.logged("proftpd: config reloaded"));
    // pidof may list several processes, so the first id is cut out: "812 640\n" becomes "812" plus
    // a line break, the form that -s prints. An equal id means that the server was not replaced.
    EXPECT_EQ(sb.run({"pidof", "-s", "proftpd"}).out, first.substr(0, first.find_first_of(" \n")) + "\n");

    // Two mounts are stacked on the same folder inside alice's docs bind. With the two docs binds
    // that makes four, and docs cannot be unmounted until both upper ones are gone.
    ASSERT_EQ(sb.sh("mount --bind /mnt/disc/music /tmp/proftpd/users/alice/docs/sub && "
                    "mount -t tmpfs deeper /tmp/proftpd/users/alice/docs/sub")
                  .status,
              0);
    ASSERT_EQ(binds().size(), 4u);
    ASSERT_EQ(sb.run({"service", "ftpsrv", "stop"}).status, 0);
    EXPECT_TRUE(binds().empty()) << sb.read(harness::LOG_FILE).value_or("");
    EXPECT_FALSE(sb.logged("cannot unmount"));
}

TEST_F(FtpSharing, AnonymousUsersReadTheirFolderOnTheDiscAsNobody) {
    seed(USERS, SHARES, {{"proftpd_anon", "1"}, {"proftpd_anon_dir", "/mnt/disc/pub"}});
    start();
    // The Anonymous block has no AllowAll of its own, so the general write denial holds for the
    // upload tried below.
    EXPECT_TRUE(sb.read(CONF).value_or("").ends_with(
        "AuthUserFile\t/tmp/proftpd/etc/passwd\n<Anonymous      \"/mnt/disc/pub\">\nUser           ftp\n"
        "UserAlias      anonymous ftp\n</Anonymous>\n"))
        << sb.read(CONF).value_or("");
    EXPECT_TRUE(sb.read(PASSWD).value_or("").ends_with("ftp:x:65534:65534:Ftp Anon,,,:/tmp/root:/bin/sh\n"));
    expect_proftpd_accepts();
    expect_serving("anonymous:guest@example.net");
    EXPECT_NE(curl("", "").out.find("p.txt"), std::string::npos);
    EXPECT_EQ(curl("", "x.txt", true).status, 25);
    EXPECT_FALSE(sb.exists("/mnt/disc/pub/x.txt"));
}

// Folders that are not on a shared disc, or lead off it, leave anonymous
// FTP off; the users are still served.
TEST_F(FtpSharing, AnonymousFolderOffTheDiscIsRefused) {
    // The link's path lies on the disc but its target does not, so comparing the text of the path
    // is not enough.
    ASSERT_EQ(sb.sh("ln -s /etc /mnt/disc/link").status, 0);
    // "/mnt/discx" begins with the same text as the disc but is another folder, so the comparison
    // must end at a path separator.
    for (const char *dir : {"/", "/tmp", "/mnt/disc/../../etc", "/mnt/disc/link", "/mnt/discx", ""}) {
        // The log is cleared for each folder, or the line from an earlier round would satisfy the
        // check.
        sb.sh("rm -f /.harness/log");
        sb.shim("proftpd");
        seed(USERS, SHARES, {{"proftpd_anon", "1"}, {"proftpd_anon_dir", dir}});
        start();
        const std::string conf = sb.read(CONF).value_or("");
        EXPECT_EQ(conf.find("Anonymous"), std::string::npos) << dir << ":\n" << conf;
        EXPECT_EQ(sb.read(PASSWD).value_or("").find("ftp:"), std::string::npos) << dir;
        EXPECT_TRUE(sb.logged("proftpd_anon_dir lies on no shared disc")) << dir;
        // The refusal costs only the anonymous block; the shares are still written.
        EXPECT_NE(conf.find(SHARE_BLOCKS), std::string::npos) << dir;
    }
}

TEST_F(FtpSharing, RadiusUsersActAsTheSharedAccountAndTheKeyStaysPrivate) {
    seed(USERS, SHARES,
         {{"proftpd_rad", "1"}, {"proftpd_authserverip", "192.0.2.7"}, {"proftpd_authserverport", "1812"},
          {"proftpd_acctserverport", "1813"}, {"proftpd_sharedkey", "s3cr#t-key"}});
    sb.shim("proftpd");
    start();
    // With RADIUS on, AuthOrder and the Radius lines stand in place of AuthUserFile. The "#" in
    // the key must arrive uncut, and 990 990 are the ids that the passwd file gives local users.
    EXPECT_EQ(sb.read(CONF).value_or(""),
              FIXED + SHARE_BLOCKS +
                  "AuthOrder mod_radius.c\nRadiusEngine\ton\nRadiusAuthServer\t192.0.2.7:1812\ts3cr#t-key 5\n"
                  "RadiusAcctServer\t192.0.2.7:1813\ts3cr#t-key 5\nRadiusUserInfo 990 990 /mnt /bin/false\n");
    // The key stands in this file in plain text, so only the owner may read it.
    EXPECT_EQ(mode_of(CONF), 0600u);
    EXPECT_EQ(sb.calls("proftpd"), (std::vector<std::vector<std::string>>{{"-c", CONF}}));
    // Debian builds the RADIUS module as a loadable one; the firmware's has it built in.
    expect_proftpd_accepts("LoadModule mod_radius.c\n");
}

// Values that would add a directive, widen a share or leave the disc.
struct HostileCase {
    const char *name;
    std::vector<samba3user> users;
    std::vector<samba3share> shares;
    std::map<std::string, std::string> settings;
    const char *logged;
    bool started;  // the server runs with the rest
};
// GoogleTest finds this overload by argument lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.name; }

const samba3user ALICE = {"alice", "pw", SHARE_USER_FTP};
// A bad label, folder or user name costs only that entry and the server starts with the rest; a
// bad address, port or RADIUS setting stops the start. The first label would close its Directory
// tag and open a read-only share for writing. In the last case the key "k 1" would split at the
// blank, and its "1" would be read as the timeout in front of the 5.
const HostileCase HOSTILE[] = {
    {"label_with_line_break", {ALICE}, {{DISC, "music", "m\">\n<Limit WRITE>\nAllowAll", "ro", 0, {"alice"}}}, {},
     "label is no single folder name", true},
    {"label_with_quote", {ALICE}, {{DISC, "music", "m\" x", "ro", 0, {"alice"}}}, {}, "label is no single", true},
    {"label_climbing_out", {ALICE}, {{DISC, "music", "../../../etc", "ro", 0, {"alice"}}}, {}, "label is no single", true},
    {"label_dot_dot", {ALICE}, {{DISC, "music", "..", "ro", 0, {"alice"}}}, {}, "label is no single", true},
    {"label_wildcard", {ALICE}, {{DISC, "music", "*", "rw", 0, {"alice"}}}, {}, "label is no single", true},
    {"sub_folder_climbing_out", {ALICE}, {{DISC, "../../etc", "etc", "ro", 0, {"alice"}}}, {},
     "share etc: folder leads out of the mount point", true},
    {"user_with_uid_fields", {{"x:0:0::/:/bin/sh\nroot", "pw", SHARE_USER_FTP}}, {}, {},
     "FTP user name is no account name", true},
    {"user_climbing_out", {{"../../../etc", "pw", SHARE_USER_FTP}}, {}, {}, "FTP user name is no account name", true},
    {"address_with_directive", {ALICE}, {}, {{"lan_ipaddr", "127.0.0.1\nAuthOrder mod_auth_unix.c"}},
     "lan_ipaddr is no address", false},
    {"port_with_directive", {ALICE}, {}, {{"proftpd_port", "21\nRootLogin on"}}, "proftpd_port no port", false},
    {"radius_key_with_line_break", {ALICE}, {},
     {{"proftpd_rad", "1"}, {"proftpd_authserverip", "192.0.2.7"}, {"proftpd_authserverport", "1812"},
      {"proftpd_acctserverport", "1813"}, {"proftpd_sharedkey", "k\nAuthOrder mod_auth_unix.c"}},
     "RADIUS server settings unusable", false},
    {"radius_key_with_blank", {ALICE}, {},
     {{"proftpd_rad", "1"}, {"proftpd_authserverip", "192.0.2.7"}, {"proftpd_authserverport", "1812"},
      {"proftpd_acctserverport", "1813"}, {"proftpd_sharedkey", "k 1"}},
     "RADIUS server settings unusable", false},
};

class FtpHostileValue : public ::testing::TestWithParam<HostileCase> {};

TEST_P(FtpHostileValue, IsRefusedWithALogLine) {
    const HostileCase &c = GetParam();
    harness::Sandbox sb;
    // An ordinary folder is enough here, as no case may end in a bind.
    ASSERT_EQ(sb.sh("mkdir -p /mnt/disc/music").status, 0);
    sb.shim("proftpd");
    std::map<std::string, std::string> s = {{"proftpd_enable", "1"},  {"proftpd_port", "2121"},
                                            {"lan_ipaddr", "127.0.0.1"}, {"samba3_users", samba3_users_value(c.users)},
                                            {"samba3_shares", samba3_shares_value(c.shares)}};
    for (const auto &[k, v] : c.settings) s[k] = v;
    sb.seed(s);
    ASSERT_EQ(sb.run({"service", "ftpsrv", "start"}).status, 0);
    EXPECT_TRUE(sb.logged(c.logged)) << sb.read(harness::LOG_FILE).value_or("");
    EXPECT_EQ(sb.calls("proftpd").size(), c.started ? 1u : 0u);
    if (!c.started) {
        EXPECT_FALSE(sb.exists(CONF));
        return;
    }
    const std::string conf = sb.read(CONF).value_or("");
    // No Directory block may stand between the fixed part and AuthUserFile, since each case that
    // starts has its only share refused or has none.
    EXPECT_EQ(conf, FIXED + "AuthUserFile\t/tmp/proftpd/etc/passwd\n") << conf;
    // grep drops the exact name alice, so anything printed is a folder made from a refused name.
    EXPECT_EQ(sb.sh("ls /tmp/proftpd/users | grep -vx alice").out, "") << "a folder outside the users' homes";
    EXPECT_EQ(sb.sh("awk '$2 ~ \"^/tmp/proftpd/\"' /proc/self/mounts").out, "");
    // No record may carry the user or group id 0.
    EXPECT_EQ(sb.read(PASSWD).value_or("").find(":0:"), std::string::npos) << sb.read(PASSWD).value_or("");
}

INSTANTIATE_TEST_SUITE_P(Cases, FtpHostileValue, ::testing::ValuesIn(HOSTILE),
                         [](const auto &info) { return std::string(info.param.name); });

// Starting the service with proftpd_enable at 0 has to do the work of a stop: end the running
// server, take off the binds and remove the configuration. The process may outlive the command for
// a moment, hence the wait.
TEST_F(FtpSharing, DisabledServerIsStoppedAndItsFilesRemoved) {
    seed(USERS, SHARES);
    start();
    expect_serving("carol:c4rol");
    sb.seed({{"proftpd_enable", "0"}});
    start();
    EXPECT_TRUE(harness::Sandbox::wait_until([&] { return sb.run({"pidof", "proftpd"}).out.empty(); }));
    EXPECT_FALSE(sb.exists(CONF));
    EXPECT_TRUE(binds().empty());
}

}  // namespace
