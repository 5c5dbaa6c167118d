// The file-sharing records: the settings' format carries any byte but NUL,
// malformed entries are skipped alone, and a share's folder stays on its disc.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/utils/share_records.h"
#include "tests/platform/utils_test_support.h"

using utils_test::slurp;
using utils_test::TempDir;

namespace {

// Turns user and share records into their settings text and back, and checks that separators
// inside the fields survive. Further tests pin the written format, the skipping of bad entries,
// the length limits, and the choice of a share's users by service. The last one builds a small
// tree of folders and links and asks share_path_below for the real folder behind each mount point
// and subfolder.
std::string every_byte_but_nul() {
    std::string s;
    for (int c = 1; c < 256; ++c)
        s += static_cast<char>(c);
    return s;
}

TEST(ShareRecords, UsersKeepEveryByteOfNamesAndPasswords) {
    const std::vector<samba3user> users = {
        {"alice", every_byte_but_nul().substr(0, 63), 3},
        {"b o>b,%", "\n[global]\nroot preexec = x", 1},
        {"carol", every_byte_but_nul().substr(63, 63), 2},
        {"dave", "", 0},
    };
    const std::string value = samba3_users_value(users);
    EXPECT_EQ(value.find('\n'), std::string::npos);
    // Four records need three separators, so a fourth blank would be one from a name or password
    // that was not escaped.
    EXPECT_EQ(std::count(value.begin(), value.end(), ' '), 3) << "one blank between records only: " << value;
    const auto back = samba3_users_from(value);
    ASSERT_EQ(back.size(), users.size()) << value;
    for (size_t i = 0; i < users.size(); ++i) {
        EXPECT_EQ(back[i].username, users[i].username);
        EXPECT_EQ(back[i].password, users[i].password);
        EXPECT_EQ(back[i].flags, users[i].flags);
    }
}

TEST(ShareRecords, SharesKeepLabelsPathsAndUserNames) {
    const std::vector<samba3share> shares = {
        {"/mnt/disc", "/music", "My Music", "ro", 0, {"alice", "b,o>b", "x y"}},
        {"/jffs", "", "jffs\nroot preexec = /bin/sh", "rw", 1, {}},
    };
    const auto back = samba3_shares_from(samba3_shares_value(shares));
    ASSERT_EQ(back.size(), 2u);
    for (size_t i = 0; i < shares.size(); ++i) {
        EXPECT_EQ(back[i].mp, shares[i].mp);
        EXPECT_EQ(back[i].sd, shares[i].sd);
        EXPECT_EQ(back[i].label, shares[i].label);
        EXPECT_EQ(back[i].access, shares[i].access);
        EXPECT_EQ(back[i].is_public, shares[i].is_public);
        EXPECT_EQ(back[i].users, shares[i].users);
    }
}

TEST(ShareRecords, WrittenFormatAsDocumented) {
    // A blank parts the records and '>' the fields, so those characters and '%' itself become a
    // percent sign and two upper-case hex digits inside a field.
    EXPECT_EQ(samba3_users_value({{"al ice", "p>w%", 3}, {"bob", "x", 1}}), "al%20ice>p%3Ew%25>3 bob>x>1");
    EXPECT_EQ(samba3_shares_value({{"/mnt", "/a b", "A", "rw", 1, {"al,ice", "bob"}}}),
              "/mnt>/a%20b>A>rw>1>al%2Cice,bob");
    const auto users = samba3_users_from("al%20ice>p%3ew%25>3");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].username, "al ice");
    EXPECT_EQ(users[0].password, "p>w%") << "lower-case hex digits read as well";
}

TEST(ShareRecords, MalformedEntriesAreSkippedAloneWithALogLine) {
    TempDir tmp;
    const std::string log = tmp / "log";
    // Set in the test process itself, and unset again below so that later tests do not log into
    // this folder.
    setenv("VELMAR_LOG_FILE", log.c_str(), 1);
    const auto users = samba3_users_from(
        "a>x>1 b>x%0>1 c>x%00y>1 d>x>one e>x f>x>1>2 g>x%zz>1 h>>3");
    unsetenv("VELMAR_LOG_FILE");
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].username, "a");
    EXPECT_EQ(users[1].username, "h");
    EXPECT_EQ(users[1].password, "");
    const std::string logged = slurp(log);
    // Entries are counted from 1 and include the skipped ones, so b is entry 2 and g is entry 7.
    for (const char *entry : {"entry 2 ", "entry 3 ", "entry 4 ", "entry 5 ", "entry 6 ", "entry 7 "})
        EXPECT_NE(logged.find(std::string("samba3_users: ") + entry), std::string::npos) << entry << logged;
    EXPECT_EQ(logged.find("entry 1 "), std::string::npos) << logged;

    // An empty user list is fine, but "yes" is not a public flag, and one bad escape in a user
    // name drops its whole share. The empty name in "a,,b" is left out without harm to the entry.
    const auto shares = samba3_shares_from("/m>s>L>rw>1> /m>s>L>rw>yes> /m>s>L>rw>0>a,b%G1 /m>s>M>ro>0>a,,b");
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_TRUE(shares[0].users.empty());
    EXPECT_EQ(shares[1].users, (std::vector<std::string>{"a", "b"}));
}

TEST(ShareRecords, LongFieldsAreCutAsTheRecordsHoldThem) {
    const std::string long_text(100, 'n');
    const auto users = samba3_users_from(samba3_users_value({{long_text, long_text, 1}}));
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].username, long_text.substr(0, 63));
    EXPECT_EQ(users[0].password, long_text.substr(0, 63));
    const auto shares =
        samba3_shares_from(samba3_shares_value({{"/" + long_text, long_text, long_text, "ro", 0, {long_text}}}));
    ASSERT_EQ(shares.size(), 1u);
    // The mount point holds 31 characters, here the slash and 30 letters; the other fields hold
    // 63.
    EXPECT_EQ(shares[0].mp, ("/" + long_text).substr(0, 31));
    EXPECT_EQ(shares[0].sd, long_text.substr(0, 63));
    EXPECT_EQ(shares[0].label, long_text.substr(0, 63));
    EXPECT_EQ(shares[0].users, std::vector<std::string>{long_text.substr(0, 63)});
}

TEST(ShareRecords, EnabledUsersOfAShareByService) {
    // The flags are bits: 1 is SMB, 2 is FTP and 3 is both.
    const std::vector<samba3user> users = {{"smb", "p", 1}, {"ftp", "p", 2}, {"both", "p", 3}, {"", "p", 3}};
    const samba3share share{"/m", "", "L", "rw", 0, {"ftp", "ghost", "both", "smb", ""}};
    // The result follows the order of the share's list, not that of the users: "both" precedes
    // "smb". "ghost" has no user record and the empty name is no user, so neither appears.
    EXPECT_EQ(share_enabled_users(share, users, SHARE_USER_SMB), (std::vector<std::string>{"both", "smb"}));
    EXPECT_EQ(share_enabled_users(share, users, SHARE_USER_FTP), (std::vector<std::string>{"ftp", "both"}));
    EXPECT_FALSE(share_user_enabled(users[3], SHARE_USER_SMB)) << "no name, no user";
}

TEST(ShareRecords, UserNamesThatMayBecomeAccounts) {
    // The 32 letters are the longest name taken; the list below has one of 33.
    for (const std::string &good : std::vector<std::string>{"alice", "Bob_2", "a.b-c", "_svc", std::string(32, 'x')})
        EXPECT_TRUE(share_user_name_valid(good)) << good;
    // Some of these would add fields or lines to an account file, or read as an option or a path.
    // "root", "nobody" and "reboot" are well formed but refused all the same.
    for (const std::string &bad : std::vector<std::string>{"", "x::0:0", "a b", "a\nroot::0:0::/:/bin/sh", "-rf", ".hidden", "root",
                                  "nobody", "reboot", "a/b", "caf\xc3\xa9", std::string(33, 'x')})
        EXPECT_FALSE(share_user_name_valid(bad)) << bad;
}

TEST(ShareRecords, SharePathStaysBelowTheMountPoint) {
    TempDir tmp;
    const std::string disc = tmp / "disc";
    mkdir(disc.c_str(), 0755);
    mkdir((disc + "/music").c_str(), 0755);
    mkdir((disc + "/music/rock").c_str(), 0755);
    mkdir((tmp / "outside").c_str(), 0755);
    // Its name begins with the whole of "disc", so a plain comparison of the leading text would
    // take it for a folder below the mount point. The "sibling" link leads here.
    mkdir((tmp / "disc2").c_str(), 0755);
    // A relative link is resolved from the folder that holds it, so from disc/music this one leads
    // to the outside folder next to the disc.
    ASSERT_EQ(symlink("../../outside", (disc + "/music/out").c_str()), 0);
    ASSERT_EQ(symlink("/", (disc + "/root").c_str()), 0);
    ASSERT_EQ(symlink("music/rock", (disc + "/inside").c_str()), 0);
    ASSERT_EQ(symlink("../disc2", (disc + "/sibling").c_str()), 0);
    utils_test::spit(disc + "/file", "x");
    ASSERT_EQ(symlink(disc.c_str(), (tmp / "disclink").c_str()), 0);
    // An empty want means refused. What counts is where the path ends after links and ".." are
    // resolved: "music/../music/rock" and "inside" stay on the disc and are taken, while
    // "music/out" and "root" leave it. A missing folder, a plain file, and a relative or empty
    // mount point are refused too.
    const struct {
        std::string mount, sub, want;
    } cases[] = {
        {disc, "", disc},
        {disc, "/", disc},
        {disc, "music", disc + "/music"},
        {disc, "/music/rock/", disc + "/music/rock"},
        {disc, "music/../music/rock", disc + "/music/rock"},
        {disc, "inside", disc + "/music/rock"},
        {tmp / "disclink", "music", disc + "/music"},
        {disc, "..", ""},
        {disc, "../..", ""},
        {disc, "music/../../outside", ""},
        {disc, "music/out", ""},
        {disc, "root", ""},
        {disc, "sibling", ""},
        {disc, "missing", ""},
        {disc, "file", ""},
        {"disc", "music", ""},
        {"", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(share_path_below(c.mount, c.sub), c.want) << c.mount << " + " << c.sub;
}

}  // namespace
