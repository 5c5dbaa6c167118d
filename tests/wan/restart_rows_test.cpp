// Rows that bring a link or the WAN's services up again: wan_redial (the WAN
// start in redial mode), l2tp_redial, and wan_service. The PPP programs are
// recorders (this kernel runs no PPP); xl2tpd's control pipe is read by the
// test.
#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "tests/harness/module_files.h"
#include "tests/wan/wan_test_support.h"

namespace {

using namespace wan_test;
using Args = std::vector<std::string>;

Settings link_settings(const std::string &proto, const Settings &more) {
    Settings s = base_settings(proto);
    s["ppp_username"] = "bob";
    s["ppp_passwd"] = "s3cr3t";
    for (const auto &[k, v] : more) s[k] = v;
    return s;
}

// Counts entries equal to the whole line; each comparison adds 0 or 1.
size_t count_logged(const Sandbox &sb, const std::string &line) {
    size_t n = 0;
    for (const std::string &l : sb.log_lines()) n += l == line;
    return n;
}

const Settings STATIC_PPTP = {{"pptp_use_dhcp", "0"},
                              {"pptp_server_name", "203.0.113.7"},
                              {"wan_ipaddr", "198.51.100.2"},
                              {"wan_netmask", "255.255.255.0"},
                              {"pptp_wan_gateway", "198.51.100.1"}};
const Settings STATIC_L2TP = {{"l2tp_use_dhcp", "0"},
                              {"l2tp_server_name", "203.0.113.9"},
                              {"wan_ipaddr", "198.51.100.2"},
                              {"wan_netmask", "255.255.255.0"},
                              {"l2tp_wan_gateway", "198.51.100.1"}};

// GoogleTest builds a new object, and so a new sandbox, for each test. The PPP programs, insmod
// and the others named in SetUp are shims, so a row's launches are read back from their records.
class RestartRows : public ::testing::Test {
protected:
    void SetUp() override {
        make_wan_port(sb);
        seed_board(sb);
        for (const char *name : {"pppd", "xl2tpd", "listen", "redial", "insmod", "rmmod", "gratarp"}) sb.shim(name);
        harness::loaded_modules(sb, {});
    }
    // A failed ASSERT here returns from this helper only; the test body goes on.
    void run(const std::string &row) {
        harness::RunResult r = sb.run({"service", row, "start"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Without a keyword ip matches the exact prefix: a host route to dst is printed, but a default
    // route that would also carry it is not, so the tests cannot pass on the default route alone.
    std::string route_to(const std::string &dst) { return out(sb, "ip -4 route show " + dst); }
    Sandbox sb;
};

// The redial mode dials again but starts no second redial daemon (the start
// logs each redial daemon it launches before it returns; the daemon itself
// runs on in the background).
TEST_F(RestartRows, WanRedialDialsWithoutANewRedialDaemon) {
    auto redial_starts = [&] { return count_logged(sb, "ppp_redial: daemon successfully started"); };
    sb.seed(link_settings("pppoe", {{"ppp_redialperiod", "45"}}));
    run("wan_boot");
    EXPECT_EQ(sb.calls("pppd"), (std::vector<Args>{{"file", "/tmp/ppp/options.pppoe"}}));
    EXPECT_EQ(redial_starts(), 1u);
    // The daemon's own call is recorded from the background and is polled for; its one argument is
    // ppp_redialperiod.
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.calls("redial").empty(); })) << joined_log(sb);
    EXPECT_EQ(sb.calls("redial"), (std::vector<Args>{{"45"}}));
    run("wan_redial");
    EXPECT_EQ(sb.calls("pppd").size(), 2u);
    EXPECT_EQ(redial_starts(), 1u) << "the redial mode started a redial daemon";
}

// A PPTP redial keeps the files and modules of the boot start, and routes the
// server it resolves now.
TEST_F(RestartRows, WanRedialKeepsThePptpFilesAndModules) {
    harness::fixture_modules(sb, {"ppp_generic", "gre", "pptp"});
    sb.seed(link_settings("pptp", STATIC_PPTP));
    run("wan_boot");
    EXPECT_EQ(harness::inserted(sb), (std::vector<std::string>{"ppp_generic", "gre", "pptp"}));
    const std::string options = sb.read("/tmp/ppp/options.pptp").value_or("");
    EXPECT_NE(options.find("pty 'pptp 203.0.113.7 "), std::string::npos) << options;
    const std::string secrets = sb.read("/tmp/ppp/chap-secrets").value_or("");

    // Both values would show in a rewritten file, the server in options.pptp and the password in
    // chap-secrets, so unchanged files show that the redial left them alone.
    sb.seed({{"pptp_server_name", "203.0.113.8"}, {"ppp_passwd", "changed"}});
    // Clears the boot start's insmod records, so that inserted() below speaks of the redial only.
    sb.sh("rm -rf /.harness/calls/insmod");
    run("wan_redial");
    EXPECT_EQ(sb.read("/tmp/ppp/options.pptp"), options);
    EXPECT_EQ(sb.read("/tmp/ppp/chap-secrets"), secrets);
    EXPECT_TRUE(harness::inserted(sb).empty()) << "modules loaded again";
    EXPECT_EQ(sb.calls("pppd"), (std::vector<Args>(2, {"file", "/tmp/ppp/options.pptp"})));
    EXPECT_EQ(sb.setting("pptp_server_ip"), "203.0.113.8");
    EXPECT_NE(route_to("203.0.113.8").find("via 198.51.100.1 dev wan0"), std::string::npos) << route_to("203.0.113.8");
}

// l2tp_redial restarts xl2tpd on the files it has and asks it to connect;
// l2tp_boot writes them first.
TEST_F(RestartRows, L2tpRedialRestartsXl2tpdOnItsFiles) {
    ASSERT_EQ(sb.sh("mkdir -p /var/run/xl2tpd && mkfifo /var/run/xl2tpd/l2tp-control").status, 0);
    // Opened for reading and writing, the pipe does not block the open while no writer exists, and
    // cat gets no end of file when a writer closes, so one reader collects the requests of both
    // rows.
    pid_t reader = sb.spawn({"sh", "-c", "exec 3<>/var/run/xl2tpd/l2tp-control; exec cat <&3 >/tmp/l2tp-requests"});
    // fd 3 in /proc shows that the pipe is open before a row writes to it; exec keeps the shell's
    // pid, so reader also names cat.
    ASSERT_TRUE(Sandbox::wait_until([&] { return sb.exists("/proc/" + std::to_string(reader) + "/fd/3"); }));
    sb.seed(link_settings("l2tp", STATIC_L2TP));
    std::string requests;
    // One sandbox serves both rows, so the records add up: one xl2tpd launch after l2tp_redial and
    // two after l2tp_boot, and requests grows by one line each round.
    for (const char *row : {"l2tp_redial", "l2tp_boot"}) {
        SCOPED_TRACE(row);
        const bool redial = std::string(row) == "l2tp_redial";
        // A marker: l2tp_redial must leave it as it is, l2tp_boot must replace it with a real lac
        // section.
        sb.write("/tmp/xl2tpd/xl2tpd.conf", "earlier\n");
        run(row);
        std::string conf = sb.read("/tmp/xl2tpd/xl2tpd.conf").value_or("");
        if (redial)
            EXPECT_EQ(conf, "earlier\n");
        else
            EXPECT_NE(conf.find("[lac 203.0.113.9]\nlns = 203.0.113.9\n"), std::string::npos) << conf;
        EXPECT_TRUE(Sandbox::wait_until([&] { return sb.calls("xl2tpd").size() == (redial ? 1u : 2u); }))
            << "xl2tpd not started";
        requests += "c 203.0.113.9\n";
        EXPECT_TRUE(Sandbox::wait_until([&] { return sb.read("/tmp/l2tp-requests") == requests; }))
            << sb.read("/tmp/l2tp-requests").value_or("");
        EXPECT_NE(route_to("203.0.113.9").find("via 198.51.100.1 dev wan0"), std::string::npos)
            << route_to("203.0.113.9");
        EXPECT_EQ(ipv4_of(sb, "wan0"), "198.51.100.2/24\n");
    }
}

// wan_service restarts the process monitor and dynamic DNS.
TEST(WanService, RestartsTheProcessMonitorAndDynamicDns) {
    Sandbox sb;
    sb.seed({{"ddns_enable", "1"}, {"ddns_username", "user"}, {"ddns_passwd", "pw"},
             {"ddns_hostname", "a.example.org"}, {"ddns_once", "1"}});
    // The old daemons have known pids and the shims record new launches, so the test can tell that
    // each old process got exactly one SIGTERM and ended, and that there was one new launch.
    std::map<std::string, pid_t> old;
    for (const char *name : {"process_monitor", "inadyn"}) old[name] = sb.fake_daemon(name);
    for (const char *name : {"process_monitor", "inadyn"}) sb.shim(name);
    ASSERT_EQ(sb.run({"service", "wan_service", "start"}).status, 0);
    for (const char *name : {"process_monitor", "inadyn"}) {
        EXPECT_EQ(sb.signals(name), (std::vector<int>{SIGTERM})) << name;
        EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(old[name]); })) << name;
        EXPECT_EQ(sb.calls(name).size(), 1u) << name << " not started again";
    }
    // The path is looked for anywhere among the arguments, which leaves their order and the other
    // options open.
    const std::vector<std::vector<std::string>> inadyn = sb.calls("inadyn");
    ASSERT_EQ(inadyn.size(), 1u);
    EXPECT_NE(std::find(inadyn[0].begin(), inadyn[0].end(), "/tmp/ddns/inadyn.conf"), inadyn[0].end());
    EXPECT_NE(sb.read("/tmp/ddns/inadyn.conf").value_or("").find("a.example.org"), std::string::npos);
}

}  // namespace
