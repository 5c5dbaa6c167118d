// mkfiles, setpasswd and setuserpasswd: the account files written from the
// web login, their modes, and what hostile settings cannot do to them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utils/strings.h"
#include "tests/boot/account_fixtures.h"
#include "tests/harness/sandbox.h"

namespace {

using harness::RunResult;
using harness::Sandbox;

// The last account in the file, the same whatever the web login is. Both the normal and the locked
// case compare against it.
constexpr const char *NOBODY_LINE = "nobody:x:99:99:Nobody:/:/bin/false";

// The newline at the end of a file does not yield an extra empty entry, which the count of three
// accounts below relies on.
std::vector<std::string> lines_of(const std::string &text) { return foreach_words(text, "\n"); }

// Gives the octal mode as stat prints it, newline included, hence the "600\n" in the comparisons.
std::string mode_of(const Sandbox &sb, const std::string &path) { return sb.sh("stat -c %a " + path).out; }

TEST(Accounts, MkfilesWritesAccountFilesFromTheStoredHash) {
    Sandbox sb;
    const std::string hash = "$1$abcdefgh$ZCw7ILtdxIZAz4CfOrNtD1";
    sb.seed({{"http_passwd", hash}});
    RunResult r = sb.run({"service", "mkfiles", "start"});
    ASSERT_EQ(r.status, 0) << r.err;

    // read() gives an optional, so a file that was not written fails the comparison too. The
    // stored hash goes into both uid-0 entries unchanged; they differ only in name and shell, so a
    // login as reboot runs /sbin/reboot.
    EXPECT_EQ(sb.read("/tmp/etc/passwd"),
              "root:" + hash + ":0:0:Root User,,,:/tmp/root:/bin/sh\n" + "reboot:" + hash +
                  ":0:0:Root User,,,:/tmp/root:/sbin/reboot\n" + NOBODY_LINE + "\n");
    EXPECT_EQ(sb.read("/tmp/etc/group"), "root:x:0:\nnobody:x:99:\n");
    // The hash stands in passwd itself, with no shadow file behind it, so the file must not be
    // readable by others.
    EXPECT_EQ(mode_of(sb, "/tmp/etc/passwd"), "600\n");
    EXPECT_EQ(mode_of(sb, "/tmp/etc/group"), "600\n");
    // stat prints in argument order, so one string checks all five folders. /tmp must keep its
    // sticky, world-writable mode while the folders made inside it are private.
    EXPECT_EQ(sb.sh("stat -c '%a %n' /tmp/root /tmp/root/.ssh /tmp/etc /var/spool/cron/crontabs /tmp").out,
              "700 /tmp/root\n700 /tmp/root/.ssh\n700 /tmp/etc\n700 /var/spool/cron/crontabs\n1777 /tmp\n");
    EXPECT_TRUE(sb.exists("/var/spool/cron/crontabs/root"));
    EXPECT_TRUE(sb.exists("/var/log/messages"));
    EXPECT_TRUE(sb.exists("/tmp/resolv.conf"));
}

// Whatever http_passwd holds, the file keeps its three accounts, one uid-0
// login with a locked password, and nothing is run.
TEST(Accounts, HostilePasswordSettingLocksTheAccount) {
    // The values try extra fields, a second account after a newline, text after a well-formed
    // hash, shell substitutions, a hash of the wrong length, nothing at all and 64 KiB of text.
    const std::vector<std::string> hostile = {
        "x:0:0:evil:/:/bin/sh",
        "$1$abcdefgh$ZCw7ILtdxIZAz4CfOrNtD1\ntoor::0:0::/:/bin/sh",
        "$1$abcdefgh$ZCw7ILtdxIZAz4CfOrNtD1:0:0",
        "$(touch /tmp/pwned)`touch /tmp/pwned`;touch /tmp/pwned",
        "$1$abc$short",
        "",
        std::string(64 * 1024, 'A'),
    };
    // One sandbox serves all values, so each setpasswd has to replace the file of the one before;
    // appending would break the line count.
    Sandbox sb;
    for (const std::string &value : hostile) {
        SCOPED_TRACE(value.substr(0, 60));
        sb.seed({{"http_passwd", value}});
        RunResult r = sb.run({"service", "setpasswd", "main"});
        ASSERT_EQ(r.status, 0) << r.err;
        auto passwd = sb.read("/tmp/etc/passwd");
        ASSERT_TRUE(passwd);
        const std::vector<std::string> lines = lines_of(*passwd);
        // Must hold before the lines are indexed. Written as it stands, the value with a newline
        // would give five lines: two for root, two for reboot and one for nobody.
        ASSERT_EQ(lines.size(), 3u) << *passwd;
        // No password hashes to "!", so nobody can log in with a password, whereas an empty field
        // could mean that none is needed.
        EXPECT_EQ(lines[0], "root:!:0:0:Root User,,,:/tmp/root:/bin/sh");
        EXPECT_EQ(lines[1], "reboot:!:0:0:Root User,,,:/tmp/root:/sbin/reboot");
        EXPECT_EQ(lines[2], NOBODY_LINE);
        EXPECT_FALSE(sb.exists("/tmp/pwned"));
    }
    EXPECT_TRUE(sb.logged("http_passwd is no MD5-crypt hash"));
}

TEST(Accounts, SetuserpasswdStoresHashesAndWritesThem) {
    Sandbox sb;
    // Links /etc/passwd to the generated file, which the getent check below needs; the link has no
    // target until the command has written it.
    account_test::router_account_lookups(sb);
    // A password full of what would break a shell line or the file.
    const std::string password = "pa:ss\nw$(touch /tmp/pwned)'\"";
    RunResult r = sb.run({"service", "setuserpasswd", "main", "admin", password});
    ASSERT_EQ(r.status, 0) << r.err;

    // The salts are not known in advance, so the hashes cannot be compared with constants;
    // crypt_matches hashes the password again with the salt found in the stored value.
    const std::string user_hash = sb.setting("http_username"), pass_hash = sb.setting("http_passwd");
    EXPECT_TRUE(account_test::crypt_matches("admin", user_hash)) << user_hash;
    EXPECT_TRUE(account_test::crypt_matches(password, pass_hash)) << pass_hash;
    // Twelve characters are "$1$", eight of salt and the closing "$", so this compares the salts
    // and not the hashes.
    EXPECT_NE(pass_hash.substr(0, 12), sb.setting("http_username").substr(0, 12)) << "each hash has its own salt";
    EXPECT_EQ(lines_of(*sb.read("/tmp/etc/passwd"))[0], "root:" + pass_hash + ":0:0:Root User,,,:/tmp/root:/bin/sh");
    EXPECT_EQ(sb.sh("getent passwd root | cut -d: -f2").out, pass_hash + "\n") << "the system reads the same account";
    EXPECT_FALSE(sb.exists("/tmp/pwned"));
}

TEST(Accounts, SetuserpasswdWithoutBothArgumentsChangesNothing) {
    Sandbox sb;
    sb.seed({{"http_username", "$1$u$keep"}, {"http_passwd", "$1$p$keep"}});
    // One argument, then none: both must end with the usage text before a setting or file is
    // touched.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"admin"}, std::vector<std::string>{}}) {
        std::vector<std::string> argv = {"service", "setuserpasswd", "main"};
        argv.insert(argv.end(), args.begin(), args.end());
        RunResult r = sb.run(argv);
        EXPECT_EQ(r.status, 22);
        EXPECT_EQ(r.err, "usage: setuserpasswd [username] [password]\n");
    }
    EXPECT_EQ(sb.setting("http_username"), "$1$u$keep");
    EXPECT_EQ(sb.setting("http_passwd"), "$1$p$keep");
    EXPECT_FALSE(sb.exists("/tmp/etc/passwd"));
}

// A rewrite of the account files waits while another holds the accounts lock
// (the file-sharing services add their accounts under it), then goes on.
TEST(Accounts, RewritesWaitForTheAccountsLock) {
    Sandbox sb;
    sb.seed({{"http_username", "$1$u$keep"}, {"http_passwd", "$1$p$keep"}});
    const std::vector<std::string> rewrites[] = {{"service", "mkfiles", "start"},
                                                  {"service", "setuserpasswd", "main", "u", "p"}};
    for (const std::vector<std::string> &argv : rewrites) {
        // The holder keeps the lock until /tmp/release appears (at most 20 s).
        sb.sh("rm -f /tmp/etc/passwd /tmp/release /tmp/held");
        sb.spawn({"flock", "/tmp/.accounts_lock", "sh", "-c",
                  "touch /tmp/held; i=0; while [ ! -e /tmp/release ] && [ $i -lt 400 ]; do sleep 0.05; "
                  "i=$((i+1)); done"});
        // held is touched by the command flock runs, so it exists only once the lock is taken.
        // Without this wait the rewrite could get the lock first.
        ASSERT_TRUE(Sandbox::wait_until([&] { return sb.exists("/tmp/held"); })) << "the holder did not take the lock";
        sb.spawn(argv);
        // Here the wait is meant to run out: the file must stay absent for the full second.
        EXPECT_FALSE(Sandbox::wait_until([&] { return sb.exists("/tmp/etc/passwd"); }, 1.0))
            << argv[1] << " rewrote the accounts while the lock was held";
        sb.write("/tmp/release", "");
        // Ten seconds end well before the holder's own limit of 400 sleeps of 0.05 s, so a rewrite
        // seen here comes from the release and not from the holder giving up.
        EXPECT_TRUE(Sandbox::wait_until([&] { return sb.exists("/tmp/etc/passwd"); }, 10.0))
            << argv[1] << " did not rewrite the accounts after the lock was released";
    }
}

}  // namespace
