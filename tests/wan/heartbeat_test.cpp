// The heartbeat login: the DHCP bound handler of a "heartbeat" WAN writes the
// bpalogin configuration and starts it (a recording shim); the daemon's login
// and logout events complete the WAN, open its port in the real firewall, or
// tear the WAN down.
#include <string>
#include <vector>

#include "tests/wan/wan_test_support.h"

namespace {

using namespace wan_test;
using Args = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

// Two fields also steer the login: the router is the server when nothing else is set, and the
// domain is looked up in hb_server_domains.
const Env LEASE = {{"interface", "wan0"}, {"ip", "10.9.0.7"},        {"subnet", "255.255.255.0"},
                   {"router", "10.9.0.1"}, {"domain", "vic.example"}, {"lease", "600"}};

// The fixed end of the configuration. The tests compare the whole file, so one smuggled or missing
// line is enough to fail them. The two programs named last are the events the tests run by hand.
const char *const CONF_TAIL =
    "localport 5050\nlogging syslog\ndebuglevel 2\nminheartbeatinterval 60\nmaxheartbeatinterval 420\n"
    "connectedprog hb_connect\ndisconnectedprog hb_disconnect\n";

// Each test calls seed first, then bound or a service: the handler reads the protocol and
// credentials from the settings. The shims record their calls in place of the real daemons.
class Heartbeat : public ::testing::Test {
protected:
    void SetUp() override {
        make_wan_port(sb);
        seed_board(sb);
        for (const char *name : {"bpalogin", "redial", "udhcpc"}) sb.shim(name);
    }
    // Entries of the argument win over the defaults, the protocol included.
    void seed(const Settings &over) {
        Settings s = base_settings("heartbeat");
        s["ppp_username"] = "bob";
        s["ppp_passwd"] = "s3cr3t";
        for (const auto &[k, v] : over) s[k] = v;
        sb.seed(s);
    }
    // Returns once the login daemon's start is recorded, so the tests can send login events after
    // it.
    void bound() {
        auto r = sb.run({"service", "dhcpc", "main", "bound"}, LEASE);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(Sandbox::wait_until([&] { return !sb.calls("bpalogin").empty(); })) << joined_log(sb);
    }
    std::string conf() { return sb.read("/tmp/bpalogin.conf").value_or(""); }
    Sandbox sb;
};

// Builds a sandbox per case instead of using the fixture, so that each configuration and each list
// of recorded calls starts empty.
TEST(HeartbeatLogin, BoundLeaseChoosesTheServerAndStartsTheLogin) {
    struct Case {
        Settings settings;
        const char *server_lines;  // authserver and authdomain
        const char *server_name;
    };
    const Case cases[] = {
        {{{"hb_server_ip", "10.9.0.250"}}, "authserver 10.9.0.250\n", "10.9.0.250"},
        {{{"hb_server_domains", "nsw.example vic.example"}}, "authserver sm-server\nauthdomain vic.example\n",
         "sm-server.vic.example"},
        {{{"hb_server_ip", "0.0.0.0"}}, "authserver 10.9.0.1\n", "10.9.0.1"},
    };
    for (const Case &c : cases) {
        Sandbox fresh;
        make_wan_port(fresh);
        for (const char *name : {"bpalogin", "redial"}) fresh.shim(name);
        Settings s = base_settings("heartbeat");
        s["ppp_username"] = "bob";
        s["ppp_passwd"] = "s3cr3t";
        for (const auto &[k, v] : c.settings) s[k] = v;
        fresh.seed(s);
        ASSERT_EQ(fresh.run({"service", "dhcpc", "main", "bound"}, LEASE).status, 0);
        ASSERT_TRUE(Sandbox::wait_until([&] { return !fresh.calls("bpalogin").empty(); })) << joined_log(fresh);
        EXPECT_EQ(fresh.read("/tmp/bpalogin.conf").value_or(""),
                  std::string("username bob\npassword s3cr3t\n") + c.server_lines + CONF_TAIL);
        // The file holds the password in plain text, so it must be readable by its owner alone.
        EXPECT_EQ(out(fresh, "stat -c %a /tmp/bpalogin.conf"), "600\n");
        EXPECT_EQ(fresh.setting("hb_server_name"), c.server_name);
        // No -t here, as there has been no successful login yet; the next test shows the other
        // form.
        EXPECT_EQ(fresh.calls("bpalogin"), (std::vector<Args>{{"-c", "/tmp/bpalogin.conf"}}));
        EXPECT_EQ(fresh.calls("redial"), std::vector<Args>{{"30"}});
        // The lease already brings the default route, although the WAN does not count as up before
        // the login.
        EXPECT_EQ(default_routes(fresh).find("default via 10.9.0.1 dev wan0"), 0u) << default_routes(fresh);
        EXPECT_EQ(fresh.setting("dhcpc_done"), "1");
        EXPECT_EQ(fresh.setting("wanup"), "") << "the login event completes the WAN, not the lease";
    }
}

TEST_F(Heartbeat, LoggedInBeforeAndHostileCredentialsAddNoLine) {
    seed({{"ppp_username", "bob\nauthserver 6.6.6.6"}, {"ppp_passwd", "s3cr3t\rlocalport 1"},
          {"hb_server_ip", "10.9.0.250\ndebuglevel 9"}});
    // This file marks an earlier successful login and is what adds -t to the daemon's command
    // line.
    sb.write("/tmp/hb_connect_success", "");
    ASSERT_EQ(sb.run({"service", "heartbeat_redial", "start"}).status, 0);
    ASSERT_TRUE(Sandbox::wait_until([&] { return !sb.calls("bpalogin").empty(); })) << joined_log(sb);
    EXPECT_EQ(conf(), std::string("username bob\npassword s3cr3t\nauthserver 10.9.0.250\n") + CONF_TAIL);
    EXPECT_EQ(sb.calls("bpalogin"), (std::vector<Args>{{"-c", "/tmp/bpalogin.conf", "-t"}}));
    EXPECT_TRUE(sb.calls("redial").empty()) << "no redial daemon in redial mode";
    // The password belongs in the configuration file and must not show up in the log.
    EXPECT_EQ(joined_log(sb).find("s3cr3t"), std::string::npos);
}

// The start returns 0 on another kind of WAN, but writes no configuration and runs no daemon.
TEST_F(Heartbeat, OnlyAHeartbeatWanStartsTheLogin) {
    seed({{"wan_proto", "dhcp"}});
    ASSERT_EQ(sb.run({"service", "heartbeat_boot", "start"}).status, 0);
    EXPECT_FALSE(sb.exists("/tmp/bpalogin.conf"));
    EXPECT_TRUE(sb.calls("bpalogin").empty());
}

// The INPUT rule hb_connect inserted, as iptables-save shows it.
constexpr const char *LOGIN_RULE = "-A INPUT -s 10.9.0.250/32 -d 10.9.0.7/32 -i wan0 -p udp -m udp --dport 5050 -j ACCEPT";

TEST_F(Heartbeat, LoginCompletesTheWanAndOpensTheLoginPort) {
    seed({});
    bound();
    // The arguments are the local port, the text stored in /tmp/ppp/link and the server's address.
    // Port and address end up in the firewall rule.
    auto r = sb.run({"service", "hb_connect", "main", "5050", "heartbeat", "10.9.0.250"});
    // A completed login event ends with status 1, so 1 is no failure here.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(sb.read("/tmp/ppp/link").value_or(""), "heartbeat");
    EXPECT_EQ(sb.setting("wanup"), "1");
    EXPECT_TRUE(sb.logged("The user has been logged in successfully")) << joined_log(sb);
    std::string rules = out(sb, "iptables-save -t filter");
    // iptables takes the first matching rule, so the login rule has to come before the other INPUT
    // rules. Equal positions in the listing show that it is the first one.
    size_t first_input = rules.find("-A INPUT ");
    EXPECT_EQ(rules.find(LOGIN_RULE), first_input) << "at the head of INPUT:\n" << rules;

    // Values that are no port or address add no rule (each event rebuilds the
    // firewall first, which drops the earlier login rule).
    sb.run({"service", "hb_connect", "main", "5050 -j DROP", "x", "10.9.0.250"});
    // Counts lines with either the address or the port, so a rule built from the good half alone
    // would show as well.
    EXPECT_EQ(out(sb, "iptables-save -t filter | grep -c -e 10.9.0.250 -e 5050"), "0\n");
    sb.run({"service", "hb_connect", "main", "5050", "x", "10.9.0.250 -j DROP"});
    EXPECT_EQ(out(sb, "iptables-save -t filter | grep -c -e 10.9.0.250 -e 5050"), "0\n");
}

TEST_F(Heartbeat, LogoutRequestedKeepsTheWanOtherwiseItGoesDown) {
    seed({});
    bound();
    ASSERT_EQ(sb.run({"service", "hb_connect", "main", "5050", "heartbeat", "10.9.0.250"}).status, 1);
    // The shim only records its start, so a live process of that name is needed to see whether an
    // event stops the daemon.
    pid_t login = sb.fake_daemon("bpalogin");
    // The last argument tells whether the logout was requested: with 1 just the link file goes,
    // while the WAN and the daemon stay.
    sb.run({"service", "hb_disconnect", "main", "1"});
    EXPECT_FALSE(sb.exists("/tmp/ppp/link"));
    EXPECT_EQ(sb.setting("wanup"), "1");
    EXPECT_TRUE(sb.alive(login));
    EXPECT_TRUE(sb.logged("The user has been logged out")) << joined_log(sb);

    // The first event removed the link file. It is put back so that its removal by the second
    // event can be seen.
    sb.write("/tmp/ppp/link", "heartbeat");
    sb.run({"service", "hb_disconnect", "main", "0"});
    EXPECT_FALSE(sb.exists("/tmp/ppp/link"));
    EXPECT_EQ(sb.setting("wanup"), "0");
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(login); })) << "bpalogin still runs";
    // Exactly one SIGTERM: the daemon is asked to end once, with no second signal after it.
    EXPECT_EQ(sb.signals("bpalogin"), std::vector<int>{15});
}

}  // namespace
