// telnetd and sshd: off with the factory login, released by setuserpasswd;
// a real SSH login against Debian's dropbear with the password set; the host
// key kept in the settings; dropbear's argument vector from the settings.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/boot/account_fixtures.h"
#include "tests/harness/sandbox.h"

namespace {

using harness::RunResult;
using harness::Sandbox;
using Argv = std::vector<std::string>;

constexpr const char *HOST_KEY = "/tmp/root/.ssh/ssh_host_ed25519_key";
constexpr const char *AUTHORIZED_KEYS = "/tmp/root/.ssh/authorized_keys";
constexpr const char *OPENSSH_KEY_HEADER = "-----BEGIN OPENSSH PRIVATE KEY-----";

const std::map<std::string, std::string> SHELLS_ON = {
    {"sshd_enable", "1"}, {"sshd_passwd_auth", "1"}, {"sshd_port", "2222"}, {"sshd_rw", "24576"},
    {"telnetd_enable", "1"},
};

// Runs the client against port 2222: its exit status and what the command printed.
RunResult ssh_login(const Sandbox &sb, const std::string &password) {
    return sb.run({"timeout", "20", "dbclient", "-y", "-y", "-p", "2222", "root@127.0.0.1", "echo", "LOGGED-IN"},
                  {{"DROPBEAR_PASSWORD", password}});
}

bool listening_on_2222(const Sandbox &sb) {
    return sb.sh("ss -Hltn 'sport = :2222'").out.find("LISTEN") != std::string::npos;
}

class Shells : public ::testing::Test {
protected:
    void SetUp() override {
        account_test::router_account_lookups(sb);
        ASSERT_EQ(sb.run({"ip", "link", "set", "lo", "up"}).status, 0);
        sb.write("/tmp/loginprompt", "Velmar test router\n");
        sb.shim("telnetd");  // a firmware daemon: recorded
    }
    Sandbox sb;
};

TEST_F(Shells, FactoryLoginStartsNeitherShellUntilSetuserpasswd) {
    account_test::seed_factory_login(sb, SHELLS_ON);
    for (const char *row : {"telnetd", "sshd"}) {
        RunResult r = sb.run({"service", row, "start", "-f"});
        EXPECT_EQ(r.status, 0) << row << ": " << r.err;
    }
    EXPECT_TRUE(sb.calls("telnetd").empty());
    EXPECT_FALSE(listening_on_2222(sb));
    EXPECT_EQ(sb.run({"pidof", "dropbear"}).out, "");

    RunResult set = sb.run({"service", "setuserpasswd", "main", "admin", "s3cret"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_FALSE(sb.has_setting("unblock")) << "the release is used up by mkfiles";
    EXPECT_EQ(sb.calls("telnetd").size(), 1u);
    ASSERT_TRUE(Sandbox::wait_until([&] { return listening_on_2222(sb); }))
        << sb.sh("ss -ltn; ps; cat /.harness/log").out;

    RunResult good = ssh_login(sb, "s3cret");
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_NE(good.out.find("LOGGED-IN"), std::string::npos) << good.out;
    RunResult bad = ssh_login(sb, "wrong");
    EXPECT_NE(bad.status, 0);
    EXPECT_EQ(bad.out.find("LOGGED-IN"), std::string::npos) << bad.out;

    // The generated key is stored in the OpenSSH form; the daemon's file is
    // its own format; key files are private.
    EXPECT_EQ(sb.setting("sshd_ed25519_host_key").rfind(OPENSSH_KEY_HEADER, 0), 0u);
    auto key_file = sb.read(HOST_KEY);
    ASSERT_TRUE(key_file);
    EXPECT_EQ(key_file->find(OPENSSH_KEY_HEADER), std::string::npos) << "converted for the daemon";
    EXPECT_EQ(sb.sh(std::string("stat -c %a ") + HOST_KEY).out, "600\n");
    EXPECT_FALSE(sb.exists("/tmp/tmp_host_key"));
}

TEST_F(Shells, StoredHostKeyIsReusedAndAuthorizedKeysArePrivate) {
    sb.seed(SHELLS_ON);
    sb.seed({{"http_username", "$1$abcdefgh$ZCw7ILtdxIZAz4CfOrNtD1"}, {"http_passwd", "$1$abcdefgh$ZCw7ILtdxIZAz4CfOrNtD1"},
             {"sshd_rsa_host_key", "old"}, {"sshd_dss_host_key", "old"},
             {"sshd_authorized_keys", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIDw7 admin@lan"}});
    harness::Shim real;
    real.run_real = true;
    sb.shim("dropbearkey", real);
    ASSERT_EQ(sb.run({"service", "sshd", "start"}).status, 0);
    const std::string key = sb.setting("sshd_ed25519_host_key");
    ASSERT_EQ(key.rfind(OPENSSH_KEY_HEADER, 0), 0u) << key;
    EXPECT_FALSE(sb.has_setting("sshd_rsa_host_key"));
    EXPECT_FALSE(sb.has_setting("sshd_dss_host_key"));
    EXPECT_EQ(sb.read(AUTHORIZED_KEYS), "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIDw7 admin@lan\n") << "newline added";
    EXPECT_EQ(sb.sh(std::string("stat -c %a ") + AUTHORIZED_KEYS).out, "600\n");

    sb.seed({{"sshd_authorized_keys", "ssh-ed25519 AAAA one\nssh-ed25519 BBBB two\n"}});
    ASSERT_EQ(sb.run({"service", "sshd", "start"}).status, 0);
    EXPECT_EQ(sb.setting("sshd_ed25519_host_key"), key) << "the stored key is used again";
    EXPECT_EQ(sb.calls("dropbearkey").size(), 1u);
    EXPECT_EQ(sb.read(AUTHORIZED_KEYS), "ssh-ed25519 AAAA one\nssh-ed25519 BBBB two\n") << "kept as it ends";
    EXPECT_TRUE(Sandbox::wait_until([&] { return listening_on_2222(sb); }));

    sb.seed({{"sshd_authorized_keys", ""}});
    ASSERT_EQ(sb.run({"service", "sshd", "start"}).status, 0);
    EXPECT_FALSE(sb.exists(AUTHORIZED_KEYS)) << "keys removed from the settings no longer log in";
}

struct DaemonArgsCase {
    std::map<std::string, std::string> settings;
    Argv tail;  // the arguments after "-r KEYFILE"
};

TEST_F(Shells, DropbearArgumentsFollowTheSettings) {
    const std::vector<DaemonArgsCase> cases = {
        {{{"sshd_port", "2222"}, {"sshd_rw", "65536"}, {"sshd_passwd_auth", "1"}, {"sshd_forwarding", "0"}},
         {"-p", "2222", "-W", "65536"}},
        {{{"sshd_port", "22"}, {"sshd_rw", "24576"}, {"sshd_passwd_auth", "0"}, {"sshd_forwarding", "1"}},
         {"-p", "22", "-W", "24576", "-s", "-a"}},
        {{{"sshd_port", "22; touch /tmp/pwned"}, {"sshd_rw", "1\n-c /bin/sh"}, {"sshd_passwd_auth", "1"},
          {"sshd_forwarding", "0"}},
         {"-p", "22"}},
        {{{"sshd_port", "70000"}, {"sshd_rw", std::string(64 * 1024, '9')}, {"sshd_passwd_auth", "1"},
          {"sshd_forwarding", "0"}},
         {"-p", "22"}},
    };
    sb.shim("dropbear");
    sb.seed({{"sshd_enable", "1"}, {"http_username", "$1$u$x"}, {"http_passwd", "$1$abcdefgh$ZCw7ILtdxIZAz4CfOrNtD1"}});
    size_t seen = 0;
    for (const DaemonArgsCase &c : cases) {
        sb.seed(c.settings);
        RunResult r = sb.run({"service", "sshd", "start"});
        ASSERT_EQ(r.status, 0) << r.err;
        auto calls = sb.calls("dropbear");
        ASSERT_EQ(calls.size(), seen + 1);
        Argv expected = {"-b", "/tmp/loginprompt", "-r", HOST_KEY};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(calls[seen], expected);
        seen = calls.size();
    }
    EXPECT_FALSE(sb.exists("/tmp/pwned"));

    sb.sh("rm /tmp/loginprompt");
    ASSERT_EQ(sb.run({"service", "sshd", "start"}).status, 0);
    EXPECT_EQ(sb.calls("dropbear").back(), (Argv{"-r", HOST_KEY, "-p", "22"}))
        << "without its banner file dropbear would refuse to start";
}

// Telnet sends the password in the clear: only 1 starts it; an empty or
// absent switch is the factory default, off.
TEST_F(Shells, TelnetdStartsOnlyWhenItsSwitchIsOne) {
    const std::pair<const char *, bool> cases[] = {
        {"0", false}, {"", false}, {nullptr, false}, {"2", false}, {"yes", false}, {"1", true},
    };
    sb.seed({{"http_username", "$1$u$x"}, {"http_passwd", "$1$abcdefgh$ZCw7ILtdxIZAz4CfOrNtD1"}});
    for (const auto &[value, started] : cases) {
        SCOPED_TRACE(value ? value : "(absent)");
        sb.sh("rm -rf /.harness/calls/telnetd");
        if (value)
            sb.seed({{"telnetd_enable", value}});
        else
            ASSERT_EQ(sb.run({"nvram", "unset", "telnetd_enable"}).status, 0);
        ASSERT_EQ(sb.run({"service", "telnetd", "start"}).status, 0);
        EXPECT_EQ(sb.calls("telnetd").size(), started ? 1u : 0u);
    }
}

// An empty sshd_enable is its factory default (on), as an absent one is.
TEST_F(Shells, EmptySshdSwitchIsTheFactoryDefault) {
    sb.shim("dropbear");
    sb.seed({{"http_username", "$1$u$x"}, {"http_passwd", "$1$abcdefgh$ZCw7ILtdxIZAz4CfOrNtD1"}});
    for (const char *value : {"", "0", "1"}) {
        sb.seed({{"sshd_enable", value}});
        ASSERT_EQ(sb.run({"service", "sshd", "start"}).status, 0);
    }
    EXPECT_EQ(sb.calls("dropbear").size(), 2u) << "started for \"\" and \"1\", not for \"0\"";
}

}  // namespace
