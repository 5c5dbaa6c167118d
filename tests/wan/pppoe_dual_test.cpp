// Dual PPPoE (a PPPoE link beside the physical interface's own address, set
// statically or by DHCP first) and the stand-alone client pppoecd, restarted
// by its disconnect event. pppd, pppoecd and udhcpc are recording shims.
#include <string>
#include <vector>

#include "tests/wan/pppd_oracle.h"
#include "tests/wan/wan_test_support.h"

namespace {

using namespace wan_test;
using Args = std::vector<std::string>;
using Calls = std::vector<Args>;

// The dual form: no demand lines, persist, and the IPv6 line of that form.
const char *const DUAL_OPTIONS =
    "plugin /usr/lib/rp-pppoe.so\n\nnic-wan0\nnoccp\nnomppc\nnoipdefault\nnoauth\ndefaultroute\nnoaccomp\n"
    "nobsdcomp\nnodeflate\nnopcomp\nnomppe\nusepeerdns\nuser 'bob'\npassword 's3cr3t'\ndefault-asyncmap\n"
    "mtu 1492\nmru 1492\npersist\nlcp-echo-interval 3\nlcp-echo-failure 20\nlcp-echo-adaptive\nipv6 ,\n";

// Each test gets a fixture, and so a Sandbox, of its own. A test calls start() first and
// expect_pppoe_started() once the PPPoE link is due: straight after start() with a static address,
// after the bound event with DHCP.
class PppoeDual : public ::testing::Test {
protected:
    void SetUp() override {
        make_wan_port(sb);
        seed_board(sb);
        for (const char *name : {"pppd", "udhcpc", "redial", "vconfig"}) sb.shim(name);
    }
    // Three layers of settings, the later one winning: the base for pppoe_dual, the values common
    // to these tests, then the caller's. The DHCP test thus turns ppp_demand from "1" to "0". A
    // failed ASSERT_EQ in here leaves only this helper, not the calling test.
    void start(const Settings &over) {
        Settings s = base_settings("pppoe_dual");
        // Demand dialling is asked for here, yet DUAL_OPTIONS has no demand line: the static test
        // shows that the dual form goes without it.
        for (auto [k, v] : Settings{{"ppp_username", "bob"}, {"ppp_passwd", "s3cr3t"}, {"ipv6_enable", "1"},
                                    {"ppp_demand", "1"}})
            s[k] = v;
        for (const auto &[k, v] : over) s[k] = v;
        sb.seed(s);
        auto r = sb.run({"service", "wan_boot", "start"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    void expect_pppoe_started() {
        EXPECT_EQ(sb.read("/tmp/ppp/options.pppoe").value_or(""), DUAL_OPTIONS);
        // Exactly one launch in the whole test: with DHCP, a pppd started before the lease would
        // show up here as a second call.
        EXPECT_EQ(sb.calls("pppd"), (Calls{{"file", "/tmp/ppp/options.pppoe"}}));
        EXPECT_EQ(sb.calls("redial"), Calls{{"30"}});
        // The recorded pppd was a shim and parsed nothing, so the real parser reads the file here.
        // The oracle drops the plugin, nic- and nomppc lines, which leaves those to the text
        // comparison above.
        auto r = pppd_dryrun(sb, "/tmp/ppp/options.pppoe", {"pty", "/bin/true"});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("persist"), std::string::npos) << r.out;
    }
    Sandbox sb;
};

// The physical interface is the WAN port (the IPTV interface too). Leftover
// VDSL VLANs go.
TEST_F(PppoeDual, StaticAddressBesideThePppoeLink) {
    // The two VLANs must exist before the start, which has to find them. As vconfig is a shim, the
    // test checks the recorded removals below, in the order 0008, then 0007.
    for (const char *name : {"wan0.0007", "wan0.0008"})
        ASSERT_EQ(sb.sh(std::string("ip link add ") + name + " type veth").status, 0);
    start({{"pptp_use_dhcp", "0"}, {"wan_ipaddr_static", "198.51.100.2"}, {"wan_netmask_static", "255.255.255.0"},
           {"pptp_wan_gateway_static", "198.51.100.1"}, {"wan_dns", "203.0.113.53 bad;dns"}, {"pptp_iptv", "1"}});
    EXPECT_EQ(ipv4_of(sb, "wan0"), "198.51.100.2/24\n");
    EXPECT_NE(out(sb, "ip -4 route show 203.0.113.53").find("via 198.51.100.1 dev wan0"), std::string::npos)
        << out(sb, "ip -4 route");
    EXPECT_EQ(default_routes(sb), "");
    EXPECT_EQ(sb.setting("tvnicfrom"), "wan0");
    EXPECT_EQ(sb.calls("vconfig"), (Calls{{"rem", "wan0.0008"}, {"rem", "wan0.0007"}}));
    EXPECT_TRUE(sb.calls("udhcpc").empty());
    expect_pppoe_started();
}

// Two steps: the start launches only udhcpc, then the bound event sets the address and starts
// pppd. The shim never gets a lease, so the test plays the event itself.
TEST_F(PppoeDual, DhcpFirstStartsThePppoeLinkFromTheBoundHandler) {
    start({{"pptp_use_dhcp", "1"}, {"wan_get_dns", "10.1.1.1"}, {"ppp_demand", "0"}});
    ASSERT_TRUE(Sandbox::wait_until([&] { return !sb.calls("udhcpc").empty(); })) << joined_log(sb);
    EXPECT_EQ(sb.calls("udhcpc").front().at(1), "wan0");
    EXPECT_EQ(sb.setting("wan_get_dns"), "");
    EXPECT_TRUE(sb.calls("pppd").empty());
    auto r = sb.run({"service", "dhcpc", "main", "bound"},
                    {{"interface", "wan0"}, {"ip", "10.9.0.7"}, {"subnet", "255.255.255.0"}, {"router", "10.9.0.1"},
                     {"dns", "10.9.0.53"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ipv4_of(sb, "wan0"), "10.9.0.7/24\n");
    EXPECT_EQ(sb.read("/tmp/resolv.dnsmasq").value_or(""), "nameserver 10.9.0.53\n");
    EXPECT_EQ(sb.setting("dhcpc_done"), "1");
    expect_pppoe_started();
}

// disconnected_pppoe restarts the client of a demand connection: the old
// client (named by its pid setting, and only when that is pppoecd) is ended.
struct PppoecdCase {
    const char *what;
    // Picks the names: "0" gives ppp0, pppoe_pid0 and keys without a suffix, "1" gives ppp1,
    // pppoe_pid1 and keys ending in _1.
    const char *connection;
    Settings settings;
    Args argv;                // of the restarted client; empty: none started
    const char *link_file;    // removed when restarted
};

// The client must get all of this as one argument; a pass through a shell or a split at blanks
// would change it.
const char *const HOSTILE_PASSWORD = "p w\"'\\\n;$(reboot)";

// The ppp_idletime of 5 seeded by the test becomes -i 300 (times 60), and the MTU of 1492 fills
// both -r and -t. Only the first case sets ppp_ac and ppp_static, so only it expects -a and -L.
// The second also seeds bob, the user of connection 0, so that reading the wrong connection's keys
// would show.
const PppoecdCase PPPOECD_CASES[] = {
    {"connection 0 with service, concentrator and static address", "0",
     {{"ppp_demand", "1"}, {"ppp_username", "bob"}, {"ppp_passwd", HOSTILE_PASSWORD}, {"ppp_service", "svc"},
      {"ppp_ac", "ac1"}, {"ppp_static", "1"}, {"ppp_static_ip", "100.64.1.2"}},
     {"wan0", "-u", "bob", "-p", HOSTILE_PASSWORD, "-r", "1492", "-t", "1492", "-i", "300", "-I", "10", "-T", "20",
      "-P", "0", "-N", "5", "-C", "disconnected_pppoe", "-R", "-s", "svc", "-a", "ac1", "-L", "100.64.1.2", "-k"},
     "/tmp/ppp/link"},
    {"connection 1 uses its own keys and no -R", "1",
     {{"ppp_demand_1", "1"}, {"ppp_username_1", "eve;reboot"}, {"ppp_passwd_1", "pw1"}, {"ppp_service_1", "s1"},
      {"ppp_username", "bob"}},
     {"wan0", "-u", "eve;reboot", "-p", "pw1", "-r", "1492", "-t", "1492", "-i", "300", "-I", "10", "-T", "20", "-P",
      "1", "-N", "5", "-C", "disconnected_pppoe", "-s", "s1", "-k"},
     "/tmp/ppp/link_1"},
    {"no demand: nothing", "0", {{"ppp_demand", "0"}}, {}, "/tmp/ppp/link"},
    {"an action in progress: nothing", "0", {{"ppp_demand", "1"}, {"action_service", "start_pppoe"}}, {},
     "/tmp/ppp/link"},
};

TEST(Pppoecd, DisconnectRestartsTheDemandClient) {
    for (const PppoecdCase &c : PPPOECD_CASES) {
        SCOPED_TRACE(c.what);
        Sandbox sb;
        make_wan_port(sb);
        // pppoecd's demand interface with its placeholder addresses.
        std::string ppp = std::string("ppp") + c.connection;
        ASSERT_EQ(sb.sh("ip link add " + ppp + " type veth && ip addr add 10.112.112.112 peer 10.112.112.113/32 dev " +
                        ppp)
                      .status,
                  0);
        // The reboot shim would record a call if a shell ever expanded the password or split the
        // user name at its semicolon.
        for (const char *name : {"pppoecd", "reboot"}) sb.shim(name);
        pid_t old_client = sb.fake_daemon("pppoecd");
        pid_t bystander = sb.fake_daemon("httpd");
        std::string pid_key = std::string("pppoe_pid") + c.connection;
        Settings s = base_settings("pppoe");
        for (auto [k, v] : Settings{{"wan_mtu", "1492"}, {"ppp_idletime", "5"}, {"ppp_redialperiod", "30"},
                                    {pid_key, std::to_string(old_client)}, {"wan_get_dns", "10.1.1.1"},
                                    {"wan_get_dns_1", "10.1.1.2"}})
            s[k] = v;
        for (const auto &[k, v] : c.settings) s[k] = v;
        sb.seed(s);
        // Written in every case, so that a missing file afterwards proves a removal and a
        // remaining one proves that the event was ignored.
        sb.write(c.link_file, "ppp");
        auto r = sb.run({"service", "disconnected_pppoe", "main", c.connection});
        EXPECT_EQ(r.status, 0) << r.err;
        bool restarted = !c.argv.empty();
        if (restarted) {
            ASSERT_TRUE(Sandbox::wait_until([&] { return !sb.calls("pppoecd").empty(); })) << joined_log(sb);
            EXPECT_EQ(sb.calls("pppoecd"), Calls{c.argv});
            EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(old_client); })) << "old client runs on";
            // One SIGTERM and nothing after it.
            EXPECT_EQ(sb.signals("pppoecd"), std::vector<int>{15});
            EXPECT_FALSE(sb.exists(c.link_file));
            EXPECT_EQ(sb.setting(*c.connection == '0' ? "wan_get_dns" : "wan_get_dns_1"), "");
            EXPECT_EQ(sb.run({"readlink", "/tmp/ppp/set-pppoepid"}).out, "/sbin/rc\n");
            // The demand completion on the placeholder addresses.
            std::string sfx = *c.connection == '0' ? "" : "_1";
            EXPECT_EQ(sb.setting("wan_ipaddr" + sfx), "10.112.112.112");
            EXPECT_EQ(sb.setting("wan_gateway" + sfx), "10.112.112.113");
            EXPECT_EQ(sb.setting("wanup"), "1");
        } else {
            EXPECT_TRUE(sb.calls("pppoecd").empty());
            EXPECT_TRUE(sb.alive(old_client));
            EXPECT_TRUE(sb.exists(c.link_file));
        }
        EXPECT_TRUE(sb.alive(bystander));
        EXPECT_TRUE(sb.calls("reboot").empty());
        // The password is on pppoecd's command line only: never in a log line.
        EXPECT_EQ(joined_log(sb).find("$(reboot)"), std::string::npos) << joined_log(sb);
        EXPECT_EQ(joined_log(sb).find("pw1"), std::string::npos) << joined_log(sb);
    }
}

// A pid setting that names another process: that process is left alone.
TEST(Pppoecd, PidSettingOfAnotherProcessIsNotSignalled) {
    Sandbox sb;
    make_wan_port(sb);
    ASSERT_EQ(sb.sh("ip link add ppp0 type veth && ip addr add 10.112.112.112 peer 10.112.112.113/32 dev ppp0").status,
              0);
    sb.shim("pppoecd");
    pid_t other = sb.fake_daemon("httpd");
    Settings s = base_settings("pppoe");
    s["ppp_demand"] = "1";
    // The setting holds the pid of a running httpd, as can happen when the kernel gives an ended
    // client's pid to another process.
    s["pppoe_pid0"] = std::to_string(other);
    sb.seed(s);
    EXPECT_EQ(sb.run({"service", "disconnected_pppoe", "main", "0"}).status, 0);
    EXPECT_TRUE(sb.alive(other));
    EXPECT_TRUE(sb.signals("httpd").empty());
    // The foreign process does not hold up the restart: exactly one new client still starts.
    EXPECT_TRUE(Sandbox::wait_until([&] { return sb.calls("pppoecd").size() == 1; })) << joined_log(sb);
}

}  // namespace
