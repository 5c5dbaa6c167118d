// SMB file sharing: the accounts and smb.conf written from the sharing
// records, judged by Samba's own testparm, and the real smbd serving the
// shares to smbclient on a test interface of the sandbox.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "platform/utils/share_records.h"
#include "tests/boot/account_fixtures.h"
#include "tests/harness/sandbox.h"

namespace {

// Turns user and share records into settings, runs the service command in a sandbox and checks
// what it leaves behind: configuration text, account files, log lines, recorded tool calls and
// running processes. SmbSharing prepares the folders and account lookups, and its start() seeds
// the settings before it runs the service, so shims and fake daemons have to be in place before
// that call. SmbServing adds a network link, starts a fixed set of users and shares and waits for
// the server's port, so its tests begin with a listening server and reach it through client(). The
// sandbox object holds the state that the steps of a test share.
constexpr const char *CONF = "/tmp/smb.conf";
constexpr const char *ROUTER_IP = "192.168.1.1";

// Compared byte for byte as the head of the written file, so order and spacing count. The netbios
// name, server string, workgroup, guest mapping and protocol limits repeat the values sharing()
// seeds; a change to one of them there needs the same change here.
const std::string GLOBAL_SECTION =
    "[global]\nlog level = 1\nnetbios name = velmar\nserver string = Velmar\nsyslog = 10\n"
    "encrypt passwords = true\npreferred master = yes\nuse sendfile = yes\naio read size = 2048\n"
    "aio write size = 2048\nlarge readwrite = yes\nsecurity = user\noplocks = no\nmangled names = no\n"
    "max stat cache size = 64\nworkgroup = WORKGROUP\nbind interfaces only = yes\nguest account = nobody\n"
    "map to guest = Bad User\nsmb passwd file = /var/samba/smbpasswd\nprivate dir = /var/samba\n"
    "passdb backend = smbpasswd\nlog file = /var/smbd.log\nmax log size = 1000\n"
    "socket options = TCP_NODELAY IPTOS_LOWDELAY SO_SNDBUF=262144 SO_RCVBUF=262144\nread raw = yes\n"
    "write raw = yes\nmax xmit = 65536\ndead time = 15\ngetwd cache = yes\nlpq cache time = 30\n"
    "min protocol = SMB2\nmax protocol = SMB3\ndisable spoolss = yes\nload printers = No\n"
    "usershare allow guests = Yes\n";

// Base settings for an enabled server. The records go through the encoders from share_records.h,
// so the tests never spell out the stored format. Being a map, the result lets start() replace
// single entries by key.
std::map<std::string, std::string> sharing(const std::vector<samba3user> &users,
                                           const std::vector<samba3share> &shares) {
    return {{"samba3_enable", "1"},
            {"router_name", "velmar"},
            {"samba3_srvstr", "Velmar"},
            {"samba3_workgrp", "WORKGROUP"},
            {"samba3_guest", "Bad User"},
            {"samba3_min_proto", "SMB2"},
            {"samba3_max_proto", "SMB3"},
            {"samba3_users", samba3_users_value(users)},
            {"samba3_shares", samba3_shares_value(shares)}};
}

// The router's image as the sharing services find it: the account files
// linked from /etc, a folder standing for the mounted disc.
class SmbSharing : public ::testing::Test {
protected:
    void SetUp() override {
        account_test::router_account_lookups(sb);
        // /mnt/outside exists so that "../outside", taken from /mnt/disc, names a real folder: its
        // refusal then cannot come from a missing one. The mode of /jffs is fixed here because a
        // later test checks that the service leaves it at 0755.
        ASSERT_EQ(sb.sh("mkdir -p /mnt/disc/music /mnt/disc/drop /mnt/outside && chmod 0755 /jffs").status, 0);
    }
    void start(const std::vector<samba3user> &users, const std::vector<samba3share> &shares,
               std::map<std::string, std::string> more = {}) {
        auto settings = sharing(users, shares);
        // Assigned after the base settings, so an entry in more replaces the default of the same
        // name or adds a new one.
        for (const auto &[key, value] : more) settings[key] = value;
        sb.seed(settings);
        harness::RunResult r = sb.run({"service", "samba3", "start"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Samba's own checker: the file loads, and no parameter is unknown or refused.
    void expect_testparm_accepts() {
        // -s keeps testparm from waiting for a key press before it prints the settings.
        harness::RunResult r = sb.run({"testparm", "-s", CONF});
        const std::string conf = sb.read(CONF).value_or("(missing)");
        EXPECT_EQ(r.status, 0) << r.err << "\n--- file:\n" << conf;
        // testparm can report an unknown parameter and still exit with 0, so its error text is
        // searched as well as its status.
        for (const char *complaint : {"Unknown parameter", "Ignoring invalid value", "Error loading"})
            EXPECT_EQ(r.err.find(complaint), std::string::npos) << r.err << "\n--- file:\n" << conf;
    }
    harness::Sandbox sb;
};

// The third field of a user decides who counts: alice (3) and carol (1) are written, bob (2) is
// not. "Music" therefore lists "alice, carol", without bob and without ghost, who has no user
// record. "FtpOnly" is not public and names just bob, so no valid user remains and the share is
// left out; the last share is public but has no label and is left out too.
TEST_F(SmbSharing, SharesOfEnabledUsersAndPublicSharesAreWritten) {
    start({{"alice", "a-pw", 3}, {"bob", "b-pw", 2}, {"carol", "c-pw", 1}},
          {{"/mnt/disc", "/music", "Music", "ro", 0, {"bob", "alice", "ghost", "carol"}},
           {"/mnt/disc", "/", "Whole", "rw", 1, {}},
           {"/mnt/disc", "drop", "FtpOnly", "rw", 0, {"bob"}},
           {"/mnt/disc", "drop", "", "rw", 1, {}}});
    // The whole file is compared, so a share that should be skipped fails the test if it appears
    // anywhere. Folder "/music" joins to "/mnt/disc/music" and "/" to "/mnt/disc" without a
    // trailing slash. A public share has an empty line where the valid users would stand.
    EXPECT_EQ(sb.read(CONF).value_or(""),
              GLOBAL_SECTION +
                  "[Music]\ncomment = \"Music\"\npath = \"/mnt/disc/music\"\nread only = yes\nguest ok = no\n"
                  "valid users = alice, carol\nforce user = root\n"
                  "[Whole]\ncomment = \"Whole\"\npath = \"/mnt/disc\"\nread only = no\nguest ok = yes\n\n"
                  "force user = root\n");
    expect_testparm_accepts();
}

TEST_F(SmbSharing, AccountsGetUidsInOrderBesideOneNobody) {
    start({{"alice", "a", 1}, {"bob", "b", 2}, {"carol", "c", 1}}, {});
    const std::string passwd = sb.read("/etc/passwd").value_or("");
    // bob stands between the two in the records but uses up no uid: alice gets 1000 and carol
    // 1001, both in group 1000. Searching for both lines as one string also proves that they are
    // adjacent and in order.
    EXPECT_NE(passwd.find("alice:*:1000:1000:alice:/var:/bin/false\ncarol:*:1001:1000:carol:/var:/bin/false\n"),
              std::string::npos)
        << passwd;
    EXPECT_EQ(passwd.find("bob"), std::string::npos) << passwd;
    size_t nobody = 0;
    // The leading newline ties the match to the start of a line, so a longer name ending in
    // "nobody" is not counted. Continuing at at + 1 moves past the last hit and ends the loop.
    for (size_t at = passwd.find("\nnobody:"); at != std::string::npos; at = passwd.find("\nnobody:", at + 1))
        ++nobody;
    EXPECT_EQ(nobody, 1u) << passwd;
    // The SMB passwords are set for the guest and the users, not for bob.
    const std::string smbpasswd = sb.read("/var/samba/smbpasswd").value_or("");
    for (const char *name : {"nobody:", "alice:", "carol:"})
        EXPECT_NE(smbpasswd.find(name), std::string::npos) << name << "\n" << smbpasswd;
    EXPECT_EQ(smbpasswd.find("bob:"), std::string::npos) << smbpasswd;
    struct stat st {};
    // The test process runs outside the sandbox, so the path is translated to its place on the
    // host before stat.
    ASSERT_EQ(stat(sb.host_path("/var/samba/smbpasswd").c_str(), &st), 0);
    // The file holds password hashes, so no one but its owner may read it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A start sets this flag; the test of the disabled service checks that it is taken away again.
    EXPECT_EQ(sb.setting("txworkq"), "1");
}

TEST_F(SmbSharing, PasswordReachesTheToolOnItsInputOnly) {
    // The shims record their arguments in place of the real programs and must exist before start()
    // runs the service.
    sb.shim("smbpasswd");
    sb.shim("smbd");
    sb.shim("nmbd");
    start({{"alice", "s3cr3t pass", 1}}, {}, {{"samba3_guest_passwd", "guestpw"}});
    const auto calls = sb.calls("smbpasswd");
    ASSERT_EQ(calls.size(), 2u);
    // The guest account comes first, then the users. -s makes smbpasswd read the password from its
    // standard input, and comparing the full argument list shows that nothing follows the account
    // name.
    EXPECT_EQ(calls[0], (std::vector<std::string>{"-c", CONF, "-s", "-a", "nobody"}));
    EXPECT_EQ(calls[1], (std::vector<std::string>{"-c", CONF, "-s", "-a", "alice"}));
    for (const auto &call : calls)
        for (const auto &arg : call) EXPECT_EQ(arg.find("s3cr3t"), std::string::npos) << arg;
    EXPECT_EQ(sb.calls("smbd")[0], (std::vector<std::string>{"-D", "-s", CONF}));
}

// Names and values that would add accounts, lines or sections.
TEST_F(SmbSharing, HostileNamesLabelsAndValuesAddNoLines) {
    // Of the five users only erin is acceptable: the first name carries passwd field separators,
    // the second a line break, root is reserved, and dave's password holds a line break. Among the
    // labels, a line break would add a parameter, "global" would reopen the global section and "]"
    // would end the header early. "%H" is a Samba substitution, and the workgroup's trailing
    // backslash would join the next line to it.
    start({{"x::0:0", "p", 1},
           {"evil\nroot2::0:0::/:/bin/sh", "p", 1},
           {"root", "p", 1},
           {"dave", "line\nbreak", 1},
           {"erin", "e", 1}},
          {{"/mnt/disc", "music", "Tunes\nroot preexec = /bin/sh -c id", "rw", 1, {}},
           {"/mnt/disc", "music", "global", "rw", 1, {}},
           {"/mnt/disc", "music", "a]b", "rw", 1, {}},
           {"/mnt/disc", "../outside", "Escape", "rw", 1, {}},
           {"/mnt/disc", "%H", "Expand", "rw", 1, {}},
           {"/mnt/disc", "music", "Kept", "ro", 0, {"x::0:0", "erin", "dave"}}},
          {{"samba3_srvstr", "Velmar\nmagic script = /tmp/x.sh"}, {"samba3_workgrp", "HOME\\"}});
    // The folder is made and the service started once more so that "%H" exists on the disc; the
    // share must then be refused for its name and not for a missing folder. The checks below read
    // the files of this second start.
    ASSERT_EQ(sb.sh("mkdir -p '/mnt/disc/%H'").status, 0);
    ASSERT_EQ(sb.run({"service", "samba3", "start"}).status, 0);
    const std::string conf = sb.read(CONF).value_or("");
    for (const char *word : {"preexec", "magic", "Escape", "outside", "%H", "a]b", "HOME"})
        EXPECT_EQ(conf.find(word), std::string::npos) << word << "\n" << conf;
    // The search starts at offset 1 to step over the file's own first header, so a hit would be a
    // second global section.
    EXPECT_EQ(conf.find("[global]", 1), std::string::npos) << conf;
    // A refused value takes its whole line with it; the part before the line break is not kept.
    EXPECT_EQ(conf.find("server string"), std::string::npos) << conf;
    EXPECT_NE(conf.find("[Kept]\ncomment = \"Kept\"\npath = \"/mnt/disc/music\"\nread only = yes\nguest ok = no\n"
                        "valid users = erin\n"),
              std::string::npos)
        << conf;
    const std::string passwd = sb.read("/etc/passwd").value_or("");
    EXPECT_EQ(passwd.find("x::0:0"), std::string::npos) << passwd;
    EXPECT_EQ(passwd.find("root2"), std::string::npos) << passwd;
    EXPECT_EQ(passwd.find("dave"), std::string::npos) << passwd;
    // The refused users ahead of erin use up no uid, so she gets the first one, 1000.
    EXPECT_NE(passwd.find("erin:*:1000:1000:"), std::string::npos) << passwd;
    EXPECT_EQ(passwd.find("\nroot"), std::string::npos) << passwd;
    // Leaving a value out is not enough: the log must also give the reason for it.
    for (const char *fragment : {"samba3_srvstr is no valid smb.conf value", "samba3_workgrp is no valid",
                                 "share label is no valid share name", "is a name the server reserves",
                                 "share Escape: folder leads out of the mount point",
                                 "share Expand: folder name the server cannot take"})
        EXPECT_TRUE(sb.logged(fragment)) << fragment;
    expect_testparm_accepts();
}

TEST_F(SmbSharing, JffsKeepsItsModeAndSharesAFolderOfItsOwn) {
    // An empty folder and "/" both mean the top of the mount point. For /jffs that becomes
    // /jffs/share, so the flash's own top folder is neither shared nor given another mode.
    start({}, {{"/jffs", "", "Flash", "rw", 1, {}}, {"/jffs", "/", "Flash2", "rw", 1, {}}});
    const std::string conf = sb.read(CONF).value_or("");
    EXPECT_NE(conf.find("[Flash]\ncomment = \"Flash\"\npath = \"/jffs/share\"\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("[Flash2]\ncomment = \"Flash2\"\npath = \"/jffs/share\"\n"), std::string::npos) << conf;
    struct stat st {};
    ASSERT_EQ(stat(sb.host_path("/jffs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(stat(sb.host_path("/jffs/share").c_str(), &st), 0);
    // SetUp makes no such folder, so the start has to create it.
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(SmbSharing, AdvancedConfigurationIsTheSettingAndAddsNoAccounts) {
    const std::string own =
        "[global]\nworkgroup = OWN\nprivate dir = /var/samba\nsmb passwd file = /var/samba/smbpasswd\n"
        "passdb backend = smbpasswd\n[own]\npath = /mnt/disc\n";
    start({{"alice", "a", 1}}, {{"/mnt/disc", "", "Whole", "rw", 1, {}}},
          {{"samba3_advanced", "1"}, {"samba3_conf", own}});
    // The user's text is written unchanged, and neither the generated global section nor the
    // "Whole" share is added to it.
    EXPECT_EQ(sb.read(CONF).value_or(""), own);
    EXPECT_EQ(sb.read("/etc/passwd").value_or("").find("alice"), std::string::npos);
    // The real smbd has to come up with this file, and it may appear after the service command has
    // returned, hence the wait of up to 10 seconds.
    EXPECT_TRUE(sb.wait_until([&] { return !sb.run({"pidof", "smbd"}).out.empty(); }, 10))
        << "smbd not started; its log:\n"
        << sb.read("/var/smbd.log").value_or("(none)");
    ASSERT_EQ(sb.run({"service", "samba3", "stop"}).status, 0);
}

TEST_F(SmbSharing, DisabledRemovesTheFlagAndStopsBothDaemons) {
    sb.fake_daemon("smbd");
    sb.fake_daemon("nmbd");
    // The flag is seeded as set so that its absence afterwards proves a removal. With
    // samba3_enable at 0, "start" ends the running daemons.
    sb.seed({{"samba3_enable", "0"}, {"txworkq", "1"}});
    ASSERT_EQ(sb.run({"service", "samba3", "start"}).status, 0);
    EXPECT_FALSE(sb.has_setting("txworkq"));
    // pidof prints the ids of either name, so its output is empty only once both are gone.
    EXPECT_TRUE(harness::Sandbox::wait_until([&] { return sb.run({"pidof", "smbd", "nmbd"}).out.empty(); }))
        << sb.run({"pidof", "smbd", "nmbd"}).out;
}

// The real server on a test interface, as a LAN client reaches it.
class SmbServing : public SmbSharing {
protected:
    void SetUp() override {
        SmbSharing::SetUp();
        // br0 is one end of a veth pair here, and cl0 is brought up too because a veth end has no
        // carrier while its peer is down. lo is needed because the kernel sends traffic for the
        // host's own address through loopback. /tmp/upload is the file the clients put on the
        // shares.
        harness::RunResult r = sb.sh(std::string("ip link set lo up && ip link add br0 type veth peer name cl0 && "
                                                 "ip addr add ") +
                                     ROUTER_IP + "/24 dev br0 && ip link set br0 up && ip link set cl0 up && echo data > /tmp/upload");
        ASSERT_EQ(r.status, 0) << r.err;
        // bob has a valid account but is on no share's list, which lets a test tell a refused user
        // from a wrong password.
        start({{"alice", "a-pw", 1}, {"bob", "b-pw", 1}},
              {{"/mnt/disc", "music", "Music", "ro", 0, {"alice"}},
               {"/mnt/disc", "/drop", "Drop", "rw", 0, {"alice"}},
               {"/mnt/disc", "", "Public", "rw", 1, {}}});
        // smbd listens a moment after the start returned.
        std::string seen;
        // In /proc/net/tcp, port 01BD is hexadecimal for 445, the zero remote address means no
        // peer, and state 0A is listening. The last text read stays in seen for the failure
        // message.
        bool listening = harness::Sandbox::wait_until(
            [&] { return (seen = sb.read("/proc/net/tcp").value_or("")).find(":01BD 00000000:0000 0A") != std::string::npos; },
            20);
        ASSERT_TRUE(listening) << "smbd does not listen on 445; /proc/net/tcp:\n"
                               << seen << "\n--- log:\n" << sb.read("/var/smbd.log").value_or("(none)");
    }
    // Runs after a failed SetUp too. The status is not checked, since a test may have stopped the
    // service itself.
    void TearDown() override { sb.run({"service", "samba3", "stop"}); }
    // One smbclient command on a share; credentials "user%password", or "" for a guest.
    harness::RunResult client(const std::string &share, const std::string &credentials, const std::string &command) {
        std::vector<std::string> argv = {"smbclient", "//" + std::string(ROUTER_IP) + "/" + share};
        // -N stops smbclient from prompting for a password, which a guest does not have.
        if (credentials.empty())
            argv.push_back("-N");
        else
            argv.insert(argv.end(), {"-U", credentials});
        argv.insert(argv.end(), {"-c", command});
        return sb.run(argv);
    }
};

TEST_F(SmbServing, ReadOnlyShareRefusesAWriteReadWriteShareTakesIt) {
    harness::RunResult ro = client("Music", "alice%a-pw", "put /tmp/upload song");
    // The refusal is read from the client's output and confirmed by the missing file, not by the
    // exit status.
    EXPECT_NE(ro.out.find("NT_STATUS_"), std::string::npos) << ro.out << ro.err;
    EXPECT_FALSE(sb.exists("/mnt/disc/music/song"));
    harness::RunResult rw = client("Drop", "alice%a-pw", "put /tmp/upload note");
    EXPECT_EQ(rw.status, 0) << rw.out << rw.err;
    EXPECT_EQ(sb.read("/mnt/disc/drop/note").value_or(""), "data\n");
    // Listing the same share with the same account shows that the refusal above concerned the
    // write and not access to the share.
    harness::RunResult ls = client("Music", "alice%a-pw", "ls");
    EXPECT_EQ(ls.status, 0) << ls.out << ls.err;
}

TEST_F(SmbServing, WrongPasswordAndUnlistedUserAreRefused) {
    harness::RunResult wrong = client("Drop", "alice%not-it", "ls");
    EXPECT_NE(wrong.status, 0);
    EXPECT_NE((wrong.out + wrong.err).find("NT_STATUS_LOGON_FAILURE"), std::string::npos) << wrong.out << wrong.err;
    // bob's password is right, so the refusal has to come from the share's user list. The guest
    // below fails because "Drop" is not public.
    harness::RunResult unlisted = client("Drop", "bob%b-pw", "ls");
    EXPECT_NE(unlisted.status, 0) << unlisted.out;
    harness::RunResult guest = client("Drop", "", "ls");
    EXPECT_NE(guest.status, 0) << guest.out;
}

TEST_F(SmbServing, GuestShareWorksWithoutAPassword) {
    harness::RunResult put = client("Public", "", "put /tmp/upload from-guest");
    EXPECT_EQ(put.status, 0) << put.out << put.err;
    // "Public" has an empty folder, so the upload lands at the top of the disc.
    EXPECT_EQ(sb.read("/mnt/disc/from-guest").value_or(""), "data\n");
    harness::RunResult ls = client("Public", "", "ls");
    EXPECT_NE(ls.out.find("from-guest"), std::string::npos) << ls.out << ls.err;
}

TEST_F(SmbServing, RestartReloadsTheRunningServerAndStopEndsIt) {
    const std::string first = sb.run({"pidof", "smbd"}).out;
    ASSERT_EQ(sb.run({"service", "samba3", "restart"}).status, 0);
    // The same process ids before and after mean that the running server was kept and not
    // replaced.
    EXPECT_EQ(sb.run({"pidof", "smbd"}).out, first) << "a second server was started";
    ASSERT_EQ(sb.run({"service", "samba3", "stop"}).status, 0);
    EXPECT_TRUE(harness::Sandbox::wait_until([&] { return sb.run({"pidof", "smbd", "nmbd"}).out.empty(); }))
        << sb.run({"pidof", "smbd", "nmbd"}).out;
}

}  // namespace
