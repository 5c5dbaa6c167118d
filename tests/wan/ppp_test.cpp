// PPP links: the generated option and secrets files, checked by the real
// pppd's option parser (dryrun), and the launched command lines. This kernel
// has no PPP, so pppd and the tunnel clients are recording shims here.
#include <string>
#include <vector>

#include "tests/wan/pppd_oracle.h"
#include "tests/wan/wan_test_support.h"

namespace {

using namespace wan_test;
using Args = std::vector<std::string>;

// Values pppd must read back exactly: quotes, blanks, a backslash, a line break.
const std::string HOSTILE_PASSWORD = "p'a\"s s\\w\nord";
const std::string HOSTILE_USER = "us'er \"x\"\\\n";

// The real pppd parses the file (with a pty, so that it needs no device).
harness::RunResult pppd_dryrun(const Sandbox &sb, const std::string &path) {
    return wan_test::pppd_dryrun(sb, path, {"pty", "/bin/true"});
}

std::string mode_of(const Sandbox &sb, const std::string &path) { return out(sb, "stat -c %a " + path); }

class PppLinks : public ::testing::Test {
protected:
    void SetUp() override {
        make_wan_port(sb);
        seed_board(sb);
        for (const char *name : {"pppd", "xl2tpd", "listen", "gratarp"}) sb.shim(name);
    }
    void start(const Settings &over) {
        Settings s = base_settings(over.at("wan_proto"));
        s["ppp_username"] = HOSTILE_USER;
        s["ppp_passwd"] = HOSTILE_PASSWORD;
        for (const auto &[k, v] : over) s[k] = v;
        sb.seed(s);
        auto r = sb.run({"service", "wan_boot", "start"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("ord"), std::string::npos) << "password on standard error: " << r.err;
        EXPECT_EQ(joined_log(sb).find("ord"), std::string::npos) << "password in the log";
    }
    Sandbox sb;
};

TEST_F(PppLinks, PppoeOptionsParseAndKeepTheCredentialsExact) {
    start({{"wan_proto", "pppoe"}, {"pppoe_service", "isp \"svc\""}, {"ppp_idletime", "5"}});
    EXPECT_EQ(sb.calls("pppd"), (std::vector<Args>{{"file", "/tmp/ppp/options.pppoe"}}));
    EXPECT_EQ(mode_of(sb, "/tmp/ppp/options.pppoe"), "600\n");
    std::string text = sb.read("/tmp/ppp/options.pppoe").value_or("");
    EXPECT_NE(text.find("password 'p\\'a\\\"s s\\\\w\\012ord'\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n rp_pppoe_service \"isp \\\"svc\\\"\"\nnic-wan0\n"), std::string::npos) << text;
    EXPECT_EQ(sb.setting("wan_mtu"), "1492");
    EXPECT_EQ(sb.setting("mtu_enable"), "1");
    auto r = pppd_dryrun(sb, "/tmp/ppp/options.pppoe");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // pppd's dump shows the value it read, in its own escaped form.
    EXPECT_NE(r.out.find("user us'er \\\"x\\\"\\\\\\n\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("persist"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("mtu 1492"), std::string::npos) << r.out;
    EXPECT_TRUE(sb.exists("/tmp/ppp/ip-up"));
    EXPECT_EQ(sb.run({"readlink", "/tmp/ppp/ip-down"}).out, "/sbin/rc\n");
}

// The user's MTU (`mtu_enable` "1") goes both ways; otherwise the PPP link's
// own MTU and MRU, each when it is a number.
TEST(PppoeMtu, UserMtuOrElseThePppValues) {
    struct Case {
        Settings over;
        const char *lines;  // the mtu and mru lines of the options file
    };
    const Case cases[] = {
        {{{"mtu_enable", ""}, {"pppoe_ppp_mtu", "1400"}, {"pppoe_ppp_mru", "1420"}}, "mtu 1400\nmru 1420\n"},
        {{{"mtu_enable", ""}, {"pppoe_ppp_mtu", "0"}, {"pppoe_ppp_mru", "1420;x"}}, ""},
        {{{"mtu_enable", "1"}, {"wan_mtu", "1480"}, {"pppoe_ppp_mtu", "1400"}, {"pppoe_ppp_mru", "1420"}},
         "mtu 1480\nmru 1480\n"},
        // The connection type's rule turns "0" into the user's 1492.
        {{{"mtu_enable", "0"}, {"pppoe_ppp_mtu", "1400"}}, "mtu 1492\nmru 1492\n"},
    };
    for (const Case &c : cases) {
        Sandbox sb;
        make_wan_port(sb);
        seed_board(sb);
        for (const char *name : {"pppd", "redial"}) sb.shim(name);
        Settings s = base_settings("pppoe");
        for (const auto &[k, v] : c.over) s[k] = v;
        sb.seed(s);
        ASSERT_EQ(sb.run({"service", "wan_boot", "start"}).status, 0);
        std::string options = sb.read("/tmp/ppp/options.pppoe").value_or(""), lines;
        for (size_t at = 0; at < options.size();) {
            size_t end = options.find('\n', at);
            std::string line = options.substr(at, end - at);
            if (line.starts_with("mtu ") || line.starts_with("mru "))
                lines += line + "\n";
            at = end == std::string::npos ? options.size() : end + 1;
        }
        EXPECT_EQ(lines, c.lines) << "mtu_enable=" << c.over.at("mtu_enable") << "\n" << options;
    }
}

TEST_F(PppLinks, DemandPppoeOptions) {
    // pppd would make ppp0 at once with placeholder addresses.
    ASSERT_EQ(sb.sh("ip link add ppp0 type veth peer name ppp0p && ip addr add 10.112.112.112 peer "
                    "10.112.112.113/32 dev ppp0").status,
              0);
    start({{"wan_proto", "pppoe"}, {"ppp_demand", "1"}, {"ppp_idletime", "5"}, {"ipv6_enable", "1"}});
    std::string text = sb.read("/tmp/ppp/options.pppoe").value_or("");
    EXPECT_EQ(text.rfind("connect true\nplugin /usr/lib/rp-pppoe.so\n\nnic-wan0\n", 0), 0u) << text;
    for (const char *line : {"\nidle 300\n", "\nlcp-echo-interval 600\n", "\ndemand\n", "\n+ipv6\n", "\nipv6 ,::123\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    auto r = pppd_dryrun(sb, "/tmp/ppp/options.pppoe");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The demand-dial completion: the WAN is up on the placeholder addresses.
    EXPECT_EQ(sb.setting("wan_ipaddr"), "10.112.112.112");
    EXPECT_EQ(sb.setting("wan_netmask"), "255.255.255.255");
    EXPECT_EQ(sb.setting("wan_gateway"), "10.112.112.113");
    EXPECT_EQ(sb.setting("wanup"), "1");
}

TEST_F(PppLinks, PptpFilesSecretsAndServerCheck) {
    start({{"wan_proto", "pptp"}, {"pptp_server_name", "203.0.113.7"}, {"wan_ipaddr", "198.51.100.2"},
           {"wan_netmask", "255.255.255.0"}, {"pptp_wan_gateway", "198.51.100.1"}, {"pptp_reorder", "0"},
           {"pptp_synchronous", "1"}});
    std::string text = sb.read("/tmp/ppp/options.pptp").value_or("");
    EXPECT_NE(text.find("pty 'pptp 203.0.113.7 --localbind 198.51.100.2 --nolaunchpppd --nobuffer --sync'\nsync\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("ord"), std::string::npos) << "the password belongs in the secrets files only";
    for (const char *path : {"/tmp/ppp/pap-secrets", "/tmp/ppp/chap-secrets"}) {
        EXPECT_EQ(mode_of(sb, path), "600\n") << path;
        EXPECT_EQ(sb.read(path).value_or(""), "\"us\\'er \\\"x\\\"\\\\\\012\" * \"p\\'a\\\"s s\\\\w\\012ord\" *\n");
    }
    EXPECT_EQ(sb.setting("pptp_server_ip"), "203.0.113.7");
    EXPECT_NE(out(sb, "ip -4 route show 203.0.113.7").find("via 198.51.100.1 dev wan0"), std::string::npos);
    auto r = pppd_dryrun(sb, "/tmp/ppp/options.pptp");
    EXPECT_EQ(r.status, 0) << r.out << r.err;

    // A server name that is no host name never reaches pppd's shell line.
    sb.seed({{"pptp_server_name", "x';reboot;'"}});
    sb.run({"rm", "-f", "/tmp/ppp/options.pptp"});
    sb.run({"service", "wan_boot", "start"});
    EXPECT_FALSE(sb.exists("/tmp/ppp/options.pptp"));
}

TEST_F(PppLinks, L2tpConfigurationFiles) {
    start({{"wan_proto", "l2tp"}, {"l2tp_use_dhcp", "0"}, {"l2tp_server_name", "203.0.113.9"},
           {"wan_ipaddr", "198.51.100.2"}, {"wan_netmask", "255.255.255.0"}, {"l2tp_wan_gateway", "198.51.100.1"},
           {"l2tp_req_chap", "0"}});
    std::string conf = sb.read("/tmp/xl2tpd/xl2tpd.conf").value_or("");
    for (const char *line : {"[lac 203.0.113.9]\n", "lns = 203.0.113.9\n", "require chap = no\n",
                             "refuse pap = yes\n", "pppoptfile = /tmp/ppp/options.l2tp\n"})
        EXPECT_NE(conf.find(line), std::string::npos) << line << " in\n" << conf;
    // The user name is a whole-line value for xl2tpd: cut at its line break.
    EXPECT_NE(conf.find("\nname = us'er \"x\"\\\npppoptfile"), std::string::npos) << conf;
    EXPECT_EQ(mode_of(sb, "/tmp/ppp/chap-secrets"), "600\n");
    // The server resolved over the static physical address is routed via its gateway.
    EXPECT_EQ(sb.setting("l2tp_server_ip"), "203.0.113.9");
    EXPECT_NE(out(sb, "ip -4 route show 203.0.113.9").find("via 198.51.100.1 dev wan0"), std::string::npos);
    EXPECT_EQ(sb.calls("xl2tpd"), std::vector<Args>{{}});
    auto r = pppd_dryrun(sb, "/tmp/ppp/options.l2tp");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
