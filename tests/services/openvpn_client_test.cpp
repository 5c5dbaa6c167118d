// OpenVPN client: openvpn.conf for the variants of its settings (each read
// by the real program's parser), the policy rules of `openvpncl_route` in
// the kernel, the kill switch, and the scripts OpenVPN runs, fed with what a
// VPN server pushes, hostile values included. The daemon is a recording shim
// (or a fake daemon where a stop needs one running): the lab runs the real
// one against a real server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/services/openvpn_sandbox.h"

namespace {

using namespace ovpn_test;

constexpr const char *CONF = "/tmp/openvpncl/openvpn.conf";
// The service writes both scripts at its start; the tests then run them directly, so a start has
// to come before either.
constexpr const char *ROUTE_UP = "/tmp/openvpncl/route-up.sh";
constexpr const char *ROUTE_DOWN = "/tmp/openvpncl/route-down.sh";

// An enabled client with certificates, UDP and no policy routing. The keys in extra are laid over
// these, so a test names only what it changes; the WAN values match the network that SetUp builds.
Settings client(const Settings &extra = {}) {
    return with({{"openvpncl_enable", "1"},
                 {"openvpncl_ca", "ca text"},
                 {"openvpncl_client", "certificate text"},
                 {"openvpncl_key", "key text"},
                 {"openvpncl_tuntap", "tun"},
                 {"openvpncl_proto", "udp"},
                 {"openvpncl_remoteip", "vpn.example.net"},
                 {"openvpncl_remoteport", "1194"},
                 {"openvpncl_cipher", "AES-256-GCM"},
                 {"openvpncl_auth", "SHA256"},
                 {"openvpncl_dc1", "AES-256-GCM"},
                 {"openvpncl_dc3", "CHACHA20-POLY1305"},
                 {"openvpncl_lzo", "off"},
                 {"openvpncl_scramble", "off"},
                 {"openvpncl_tlscip", "0"},
                 {"openvpncl_certtype", "1"},
                 {"openvpncl_nat", "1"},
                 {"openvpncl_fw", "0"},
                 {"openvpncl_spbr", "0"},
                 {"openvpncl_config", "verb 4"},
                 {"wan_proto", "dhcp"},
                 {"wan_ifname", "eth1"},
                 {"wan_gateway", "10.64.0.1"},
                 {"wan_get_dns", "10.64.0.1 10.64.0.2"}},
                extra);
}

// The environment OpenVPN gives route-up for a tunnel 10.9.0.2/24 whose
// server pushed DNS servers, hostile ones among them.
const std::map<std::string, std::string> PUSHED = {
    {"dev", "tun1"},
    {"ifconfig_local", "10.9.0.2"},
    {"ifconfig_netmask", "255.255.255.0"},
    {"route_vpn_gateway", "10.9.0.1"},
    {"foreign_option_1", "dhcp-option DNS 10.9.0.1"},
    {"foreign_option_2", "dhcp-option DNS $(touch /tmp/owned)"},
    {"foreign_option_3", "dhcp-option DNS 1.2.3.4;touch /tmp/owned"},
    {"foreign_option_4", "dhcp-option DOMAIN vpn.example"},
    {"foreign_option_5", "dhcp-option DNS 198.18.0.53"},
    {"foreign_option_6", "dhcp-option DNS 10.9.0.300"},
    {"foreign_option_7", "dhcp-option DNS 10.9.0.7 -j ACCEPT"},
};

// A sandbox with the WAN port eth1 (10.64.0.5/24) and the tunnel device
// tun1 (10.9.0.2/24, no daemon behind it), and recording module tools and daemon.
class OpenvpnClient : public ::testing::Test {
protected:
    // Runs before each test. With the module tools replaced, no kernel module is touched, and with
    // logger replaced, messages the scripts send through it are found among its recorded calls.
    void SetUp() override {
        for (const char *cmd : {"insmod", "modprobe", "rmmod", "openvpn", "logger"}) sb.shim(cmd);
        RunResult net = sb.sh("ip link add eth1 type veth peer name eth1p && ip link set eth1p up && "
                              "ip addr add 10.64.0.5/24 dev eth1 && ip link set eth1 up && "
                              "ip tuntap add dev tun1 mode tun && ip addr add 10.9.0.2/24 dev tun1 && ip link set tun1 up");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // half-built network.
        ASSERT_EQ(net.status, 0) << net.err;
        // The resolver list as it is before any tunnel; the script tests compare against it to see
        // whether it was replaced, saved and put back.
        sb.write("/tmp/resolv.dnsmasq", "nameserver 10.64.0.1\n");
    }
    // Can be called again within one test to start anew with other settings on top of what the
    // earlier start left behind.
    RunResult start(const Settings &settings) {
        sb.seed(settings);
        return sb.run({"service", "openvpn", "start"});
    }
    // Only the output comes back and the status is dropped, so a failed command without output
    // looks the same as an empty table.
    std::string sh(const std::string &line) const { return sb.sh(line).out; }
    // GoogleTest builds a new fixture for each test, so files, rules and settings do not carry
    // over from one test to the next.
    Sandbox sb;
};

TEST_F(OpenvpnClient, ConfigurationIsWholeAndTheProgramReadsIt) {
    ASSERT_EQ(start(client()).status, 0);
    EXPECT_EQ(sb.read(CONF).value_or("(missing)"), harness::source_file("tests/services/data/openvpn_client.conf"));
    expect_openvpn_parses(sb, CONF);
    const auto calls = sb.calls("openvpn");
    ASSERT_EQ(calls.size(), 1u);
    // The configuration is handed over by path and the program puts itself in the background.
    // Exact equality means that no setting may reach the command line.
    EXPECT_EQ(calls[0], (std::vector<std::string>{"--config", CONF, "--daemon"}));
    EXPECT_TRUE(sb.logged("openvpn: OpenVPN daemon (Client) starting/restarting..."));
}

// One row of the table: a full set of settings, what openvpn.conf must hold and what it must not.
// An entry of absent may be just a fragment, such as "remote vpn", to catch the directive whatever
// follows it.
struct ConfCase {
    const char *name;
    Settings settings;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
};
// GoogleTest finds this by the argument's namespace and uses it in failure messages; without it a
// row would be shown as raw bytes.
void PrintTo(const ConfCase &c, std::ostream *os) { *os << c.name; }

// Every row starts from client(), so its extra keys alone explain the difference. In the row with
// several servers the third has an address but no port and is left out, while the second and
// fourth are written. The same fragment size of 1300 is written over UDP and dropped over TCP,
// which takes "mtu-disc yes" instead.
const ConfCase CASES[] = {
    {"tap_device", client({{"openvpncl_tuntap", "tap"}}), {"dev tap1"}, {"dev tun1"}},
    {"bind_when_asked", client({{"openvpncl_nobind", "0"}}), {}, {"nobind"}},
    {"static_key_mode_is_no_client", client({{"openvpncl_tls_btn", "2"}, {"openvpncl_static", "static"}}),
     {"secret /tmp/openvpncl/static.key"}, {"client", "ca /tmp/openvpncl/ca.crt"}},
    {"pkcs12_bundle", client({{"openvpncl_pkcs", "1"}, {"openvpncl_pkcs12", "bundle"}}), {"pkcs12 /tmp/openvpncl/cert.p12"},
     {"cert /tmp/openvpncl/client.crt"}},
    {"user_and_password", client({{"openvpncl_upauth", "1"}, {"openvpncl_user", "bob"}, {"openvpncl_pass", "pw"}}),
     {"auth-user-pass /tmp/openvpncl/credentials"}, {}},
    {"several_servers_those_with_both_settings",
     client({{"openvpncl_multirem", "1"}, {"openvpncl_randomsrv", "1"}, {"openvpncl_remoteip2", "b.example.net"},
             {"openvpncl_remoteport2", "1195"}, {"openvpncl_remoteip3", "c.example.net"}, {"openvpncl_remoteip4", "10.0.0.4"},
             {"openvpncl_remoteport4", "1197"}}),
     {"server-poll-timeout 20", "remote-random", "remote b.example.net 1195", "remote 10.0.0.4 1197"}, {"c.example.net"}},
    {"scramble_obfuscate_with_its_password", client({{"openvpncl_scramble", "obfuscate"}, {"openvpncl_scrmblpw", "s3 cret"}}),
     {"disable-dco", "scramble obfuscate \"s3 cret\""}, {}},
    {"scramble_mode", client({{"openvpncl_scramble", "reverse"}}), {"disable-dco", "scramble reverse"}, {}},
    {"policy_through_the_tunnel_ignores_the_pushed_gateway",
     client({{"openvpncl_spbr", "1"}, {"openvpncl_route", "192.168.1.20"}}),
     {"redirect-private def1", "pull-filter ignore \"redirect-gateway\""}, {}},
    {"policy_through_a_tap_tunnel", client({{"openvpncl_spbr", "1"}, {"openvpncl_route", "192.168.1.20"}, {"openvpncl_tuntap", "tap"}}),
     {"redirect-private def1", "ifconfig-noexec"}, {"pull-filter"}},
    {"policy_around_the_tunnel_keeps_the_pushed_gateway", client({{"openvpncl_spbr", "2"}, {"openvpncl_route", "192.168.1.20"}}),
     {}, {"redirect-private", "pull-filter"}},
    {"tls_client_and_cipher_suites", client({{"openvpncl_tlscip", "TLS-ECDHE-ECDSA-WITH-AES-128-GCM-SHA256"}}),
     {"tls-client", "tls-cipher TLS-ECDHE-ECDSA-WITH-AES-128-GCM-SHA256"}, {}},
    {"fragment_over_udp", client({{"openvpncl_fragment", "1300"}, {"openvpncl_mssfix", "1"}, {"openvpncl_mtu", "1400"}}),
     {"tun-mtu 1400", "fragment 1300", "mssfix"}, {"mtu-disc yes"}},
    {"tcp_has_no_fast_io", client({{"openvpncl_proto", "tcp-client"}, {"openvpncl_fragment", "1300"}}),
     {"proto tcp-client", "mtu-disc yes"}, {"fast-io", "fragment"}},
    {"tls_auth_direction_1", client({{"openvpncl_tlsauth", "ta"}, {"openvpncl_tls_btn", "0"}}),
     {"tls-auth /tmp/openvpncl/ta.key 1"}, {}},
    {"compression", client({{"openvpncl_lzo", "no"}}), {"comp-lzo no"}, {}},
    {"shaping", client({{"wshaper_enable", "1"}}), {"passtos"}, {}},
    // Hostile values: left out (logged), the rest stands.
    {"server_address_with_a_directive_is_left_out",
     client({{"openvpncl_remoteip", "vpn.example.net 1194\nup /tmp/x.sh"}}), {"dev tun1"}, {"remote vpn", "up /tmp/x.sh"}},
    {"server_port_with_a_command_is_left_out", client({{"openvpncl_remoteport", "1194;touch /tmp/owned"}}), {}, {"remote vpn"}},
    {"device_kind_with_a_directive_is_tun", client({{"openvpncl_tuntap", "tap\nup /tmp/x.sh"}}), {"dev tun1"}, {"up /tmp/x.sh"}},
    {"cipher_with_a_directive_is_left_out", client({{"openvpncl_cipher", "AES-256-GCM\nup /tmp/x.sh"}}), {"auth SHA256"},
     {"cipher AES", "up /tmp/x.sh"}},
    {"scramble_password_is_cut_at_its_line_break",
     client({{"openvpncl_scramble", "obfuscate"}, {"openvpncl_scrmblpw", "pw\nup /tmp/x.sh"}}), {"scramble obfuscate pw"},
     {"up /tmp/x.sh"}},
};

// Joins the fixture with a table row, so each row runs in its own sandbox with the network already
// up.
class OpenvpnClientConf : public OpenvpnClient, public ::testing::WithParamInterface<ConfCase> {};

TEST_P(OpenvpnClientConf, WritesTheLinesAndTheProgramReadsThem) {
    const ConfCase &c = GetParam();
    ASSERT_EQ(start(c.settings).status, 0);
    expect_conf_case(sb, CONF, c.lines, c.absent);
}

// The row's name becomes the end of the test's name. GoogleTest therefore needs it to be unique
// and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, OpenvpnClientConf, ::testing::ValuesIn(CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(OpenvpnClient, DisabledClientDoesNothing) {
    ASSERT_EQ(start(client({{"openvpncl_enable", "0"}})).status, 0);
    // Not even the directory may appear: the enable switch is looked at before anything is
    // written, loaded or started.
    EXPECT_FALSE(sb.exists("/tmp/openvpncl"));
    EXPECT_TRUE(sb.calls("openvpn").empty());
    EXPECT_TRUE(sb.calls("modprobe").empty());
}

TEST_F(OpenvpnClient, KeyFilesAndCredentialsKeepTheirModes) {
    // The password holds a blank, which must stay, and a line break, after which "root" must
    // vanish: the credentials file is one line for the user and one for the password. The PKCS#12
    // and static key texts are set without choosing their modes, so their files are written
    // whenever there is text for them.
    ASSERT_EQ(start(client({{"openvpncl_upauth", "1"}, {"openvpncl_user", "bob"}, {"openvpncl_pass", "pa ss\nroot"},
                            {"openvpncl_tlsauth", "ta"}, {"openvpncl_pkcs12", "p12"}, {"openvpncl_static", "st"}}))
                  .status,
              0);
    EXPECT_EQ(sb.read("/tmp/openvpncl/credentials"), "bob\npa ss\n") << "a line break cannot add a line";
    EXPECT_TRUE(sb.logged("openvpn: openvpncl_pass holds a line break, cut there"));
    // Certificates are public and may be read by all; keys, bundle and credentials are for the
    // owner alone, and the scripts must also be executable.
    const std::pair<const char *, mode_t> files[] = {
        {"ca.crt", 0644},    {"client.crt", 0644}, {"client.key", 0600},  {"ta.key", 0600},   {"cert.p12", 0600},
        {"static.key", 0600}, {"credentials", 0600}, {"route-up.sh", 0700}, {"route-down.sh", 0700},
    };
    for (const auto &[file, mode] : files) EXPECT_EQ(mode_of(sb, std::string("/tmp/openvpncl/") + file), mode) << file;
    // The directory is closed to other users as well, so even the files with mode 0644 inside it
    // are out of their reach.
    EXPECT_EQ(mode_of(sb, "/tmp/openvpncl"), 0700u);
}

// --- Policy routing at the start

// Lines of openvpncl_route, sound and hostile, and the rules of table 10
// the kernel has afterwards.
TEST_F(OpenvpnClient, PolicyLinesBecomeRulesOfTable10AndOnlySoundOnes) {
    const std::string list =
        "192.168.1.0/24\n"
        "# the printer goes direct\n"
        "iif br1\n"
        "192.168.1.300\n"
        "10.0.0.0/33\n"
        "192.168.1.7 # the NAS\n"
        "192.168.1.9\r\n"
        "192.168.1.2; touch /tmp/owned\n"
        "iif br1 table 1\n"
        "iif br1;reboot\n"
        "from 10.1.2.3 to 10.9.9.9 dport 443\n"
        "not from 192.168.1.50\n"
        "fwmark 0x10/0xff\n";
    ASSERT_EQ(start(client({{"openvpncl_spbr", "1"}, {"openvpncl_killswitch", "1"}, {"openvpncl_route", list}})).status, 0);
    // (ip puts each new rule before the others; br1 does not exist here.)
    std::vector<std::string> rules;
    // A rule prints as its priority, a tab and the selector. The priority is cut off because the
    // kernel assigns it, and "[detached]" because it only says that the interface is missing.
    // Inserting at the front turns the listing back into the order of the settings.
    for (std::string line : lines_of(sh("ip rule show table 10"))) {
        line = line.substr(line.find('\t') + 1);
        if (const size_t detached = line.find(" [detached]"); detached != std::string::npos) line.erase(detached, 11);
        rules.insert(rules.begin(), line);
    }
    // The kernel's listing fills in "from all" where a line names no source, so "iif br1" is
    // expected in that longer form. The whole list is compared, so one rule too many fails as
    // well.
    EXPECT_EQ(rules, (std::vector<std::string>{"from 192.168.1.0/24 lookup 10", "from all iif br1 lookup 10",
                                               "from 192.168.1.7 lookup 10", "from 192.168.1.9 lookup 10",
                                               "from 10.1.2.3 to 10.9.9.9 dport 443 lookup 10",
                                               "not from 192.168.1.50 lookup 10", "from all fwmark 0x10/0xff lookup 10"}));
    EXPECT_FALSE(sb.exists("/tmp/owned"));
    // Each message repeats the refused line, so a user can find it in the list. "table" is not
    // accepted as a selector: a line may choose which packets match, but not which table they are
    // sent to.
    for (const char *refused : {"ip rule from 192.168.1.300 has NO valid IP address, not added to table 10",
                                "ip rule from 10.0.0.0/33 has NO valid IP address, not added to table 10",
                                "ip rule from 192.168.1.2; touch /tmp/owned has NO valid IP address, not added to table 10",
                                "ip rule iif br1 table 1 has an unknown selector table, not added to table 10",
                                "ip rule iif br1;reboot has no valid value of iif, not added to table 10"})
        EXPECT_TRUE(sb.logged(refused)) << refused << "\n" << joined_log(sb);
    // The kill switch: until the tunnel's routes are in, the table blocks.
    const std::string table = sh("ip route show table 10");
    // An explicit prohibit route is needed. With no matching route in table 10 the kernel would go
    // on to the next rule, and the main table would send the packets out through the WAN.
    EXPECT_NE(table.find("prohibit default"), std::string::npos) << table;
    EXPECT_NE(table.find("10.64.0.0/24 dev eth1"), std::string::npos) << "the main routes are copied: " << table;
    EXPECT_TRUE(sb.logged("PBR killswitch is active using: "));
    // The saved list is the setting as it was entered, with comments and refused lines; the checks
    // apply when the rules are made from it.
    EXPECT_EQ(sb.read("/tmp/openvpncl/policy_ips"), list);
}

TEST_F(OpenvpnClient, PolicyWithoutKillSwitchLeadsOutThroughTheWan) {
    ASSERT_EQ(start(client({{"openvpncl_spbr", "1"}, {"openvpncl_route", "192.168.1.20"}})).status, 0);
    // Without the kill switch the same place in the table holds a default route through
    // wan_gateway, so the listed hosts stay connected while the tunnel is down.
    EXPECT_NE(sh("ip route show table 10").find("default via 10.64.0.1 dev eth1"), std::string::npos)
        << sh("ip route show table 10");
    EXPECT_TRUE(sb.logged("PBR is active but NO killwitch: 192.168.1.20"));
}

TEST_F(OpenvpnClient, GeneralKillSwitchBlocksTheWanUntilTheStop) {
    // No policy is set here, so the kill switch concerns all forwarded traffic: it becomes a
    // firewall rule on the WAN port instead of a route in table 10.
    ASSERT_EQ(start(client({{"openvpncl_killswitch", "1"}, {"sfe", "1"}})).status, 0);
    EXPECT_NE(sb.run({"iptables", "-S", "FORWARD"}).out.find("-A FORWARD -o eth1 -j DROP"), std::string::npos);
    EXPECT_TRUE(sb.logged("General Killswitch for OpenVPN enabled from OpenVPN"));
    // The fast path is restarted, so no shortcut of an older connection passes the rule.
    const std::vector<std::string> log = sb.log_lines();
    // The search for the start message begins at the stop message, so a start logged earlier does
    // not count and the order of the two is proved.
    const auto stopped = std::find(log.begin(), log.end(), "sfe: shortcut forwarding engine successfully stopped");
    ASSERT_NE(stopped, log.end()) << joined_log(sb);
    EXPECT_NE(std::find(stopped, log.end(), "sfe: shortcut (SFE) forwarding engine successfully started"), log.end())
        << joined_log(sb);
    // A second start keeps one rule.
    ASSERT_EQ(start(client({{"openvpncl_killswitch", "1"}})).status, 0);
    // The whole chain is compared, so a second DROP rule, which a search for the text would miss,
    // makes this fail.
    EXPECT_EQ(sb.run({"iptables", "-S", "FORWARD"}).out, "-P FORWARD ACCEPT\n-A FORWARD -o eth1 -j DROP\n");
    sb.fake_daemon("openvpn");
    ASSERT_EQ(sb.run({"service", "openvpn", "stop"}).status, 0);
    EXPECT_EQ(sb.run({"iptables", "-S", "FORWARD"}).out, "-P FORWARD ACCEPT\n");
}

// --- route-up and route-down as OpenVPN runs them

class OpenvpnClientScripts : public OpenvpnClient {
protected:
    // Runs the script by its path with the given environment, the way OpenVPN hands over what the
    // server pushed. The default is the full set; tests pass their own to leave values out or
    // change them.
    RunResult route_up(const std::map<std::string, std::string> &env = PUSHED) { return sb.run({ROUTE_UP}, env); }
    RunResult route_down(const std::map<std::string, std::string> &env = PUSHED) { return sb.run({ROUTE_DOWN}, env); }
    // The rules come as the commands that would create them, so tests can search for a rule by its
    // text.
    std::string nat() const { return sb.run({"iptables", "-t", "nat", "-S"}).out; }
};

TEST_F(OpenvpnClientScripts, PushedDnsServersAreCheckedAndTheTunnelRoutesTheListedHosts) {
    ASSERT_EQ(start(client({{"openvpncl_spbr", "1"}, {"openvpncl_killswitch", "1"}, {"openvpncl_route", "192.168.1.20"}})).status, 0);
    // Two runs in a row must leave the same as one. The checks below would otherwise find a
    // doubled INPUT rule, a longer gateway.txt, or the tunnel's servers saved in place of the
    // ISP's.
    for (int run = 0; run < 2; ++run) {
        RunResult r = route_up();
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_FALSE(sb.exists("/tmp/owned"));
    // Two of the seven pushed options remain. The others are refused for a command in the value,
    // an octet of 300 or words after the address, and the DOMAIN option names no server. Their
    // order is kept.
    EXPECT_EQ(sb.read("/tmp/resolv.dnsmasq"), "nameserver 10.9.0.1\nnameserver 198.18.0.53\n");
    EXPECT_EQ(sb.setting("openvpn_get_dns"), "10.9.0.1 198.18.0.53");
    EXPECT_EQ(sb.read("/tmp/resolv.dnsmasq_isp"), "nameserver 10.64.0.1\n")
        << "the ISP's list is kept from before the tunnel, however often route-up runs";
    EXPECT_EQ(sh("ip route show 198.18.0.53").rfind("198.18.0.53 via 10.9.0.1 dev tun1", 0), 0u)
        << "a host route to the pushed server through the tunnel: " << sh("ip route");
    const std::string table = sh("ip route show table 10");
    // The two /1 routes together cover every address and are more specific than a default route,
    // so they win while the tunnel is up. The prohibit route stays beneath them and takes over as
    // soon as they go.
    for (const char *route : {"0.0.0.0/1 via 10.9.0.1 dev tun1", "128.0.0.0/1 via 10.9.0.1 dev tun1", "prohibit default"})
        EXPECT_NE(table.find(route), std::string::npos) << route << "\n" << table;
    // The tunnel's rules, loaded and left as plain words for the firewall.
    EXPECT_EQ(owner_of(sb, "/tmp/openvpncl_fw.sh"), 0);
    EXPECT_EQ(mode_of(sb, "/tmp/openvpncl_fw.sh"), 0700u);
    const std::string rules = sb.read("/tmp/openvpncl_fw.sh").value_or("");
    // Without a "$" there is no variable left to expand, so the file means the same when it is run
    // later without OpenVPN's environment.
    EXPECT_EQ(rules.find('$'), std::string::npos) << rules;
    EXPECT_NE(nat().find("-A POSTROUTING -o tun1 -j MASQUERADE"), std::string::npos) << nat();
    EXPECT_EQ(sb.run({"iptables", "-S", "INPUT"}).out, "-P INPUT ACCEPT\n-A INPUT -i tun1 -m state --state NEW -j ACCEPT\n")
        << "once, however often route-up runs";
    // An empty line, then the tunnel's gateway and its local address.
    EXPECT_EQ(sb.read("/tmp/gateway.txt"), "\n10.9.0.1\n10.9.0.2\n") << "rewritten on every run, not grown";
    bool refused_logged = false;
    // The scripts report through the logger command, which is a shim here, so their messages are
    // looked for among its arguments.
    for (const auto &call : sb.calls("logger"))
        for (const std::string &arg : call) refused_logged = refused_logged || arg.find("no IPv4 address, left out") != std::string::npos;
    EXPECT_TRUE(refused_logged);

    RunResult down = route_down();
    ASSERT_EQ(down.status, 0) << down.err;
    // route-down puts the saved list back, then removes the copy. A copy left behind would be
    // taken for the current list by the next route-up.
    EXPECT_EQ(sb.read("/tmp/resolv.dnsmasq"), "nameserver 10.64.0.1\n");
    EXPECT_FALSE(sb.exists("/tmp/resolv.dnsmasq_isp")) << "the next tunnel saves the list it finds";
    EXPECT_FALSE(sb.has_setting("openvpn_get_dns"));
    EXPECT_EQ(nat().find("MASQUERADE"), std::string::npos) << nat();
    EXPECT_EQ(sb.run({"iptables", "-S", "INPUT"}).out, "-P INPUT ACCEPT\n");
    EXPECT_NE(sh("ip rule show table 10").find("from 192.168.1.20 lookup 10"), std::string::npos)
        << "while the client is enabled its hosts stay in the tunnel's table";

    // The same script run again with the client disabled: now the rules and routes of table 10
    // must go too, or the listed hosts would stay bound to a table nobody maintains.
    sb.seed({{"openvpncl_enable", "0"}});
    ASSERT_EQ(route_down().status, 0);
    EXPECT_EQ(sh("ip rule show table 10"), "");
    EXPECT_EQ(sh("ip route show table 10"), "");
}

TEST_F(OpenvpnClientScripts, ScriptsRefuseADeviceThatIsNoInterfaceName) {
    ASSERT_EQ(start(client()).status, 0);
    // A copy, because the shared environment is constant and only the device is to change.
    auto env = PUSHED;
    env["dev"] = "tun1 -j ACCEPT;touch /tmp/owned";
    // Both scripts must give up before their first change. The device name would otherwise end up
    // in iptables commands and in the firewall file, where the rest of the value would act as
    // further words or a second command.
    EXPECT_EQ(route_up(env).status, 1);
    EXPECT_EQ(route_down(env).status, 1);
    EXPECT_FALSE(sb.exists("/tmp/owned"));
    EXPECT_FALSE(sb.exists("/tmp/openvpncl_fw.sh"));
    EXPECT_EQ(sb.read("/tmp/resolv.dnsmasq"), "nameserver 10.64.0.1\n");
}

TEST_F(OpenvpnClientScripts, WithoutPushedServersTheResolverListStays) {
    ASSERT_EQ(start(client()).status, 0);
    // No foreign_option at all, and no local address either. A server that pushes nothing is
    // normal, so the script ends with 0 and only warns.
    ASSERT_EQ(route_up({{"dev", "tun1"}, {"route_vpn_gateway", "10.9.0.1"}}).status, 0);
    EXPECT_EQ(sb.read("/tmp/resolv.dnsmasq"), "nameserver 10.64.0.1\n");
    bool warned = false;
    for (const auto &call : sb.calls("logger"))
        for (const std::string &arg : call) warned = warned || arg == "OpenVPN No VPN DNS servers available";
    EXPECT_TRUE(warned);
}

// Split DNS: the listed hosts' queries go to the VPN's server (through the
// tunnel) or to the WAN's (around it); the undo file is root's own.
TEST_F(OpenvpnClientScripts, SplitDnsRedirectsTheListedHostsAndRouteDownUndoesIt) {
    // The value of openvpncl_spbr and the DNS server that the listed hosts must then be sent to.
    struct Mode {
        const char *spbr, *target;
    };
    // Both modes run in one sandbox, so the second also shows that the first route-down left
    // nothing in the way.
    for (const Mode &m : {Mode{"1", "10.9.0.1"}, Mode{"2", "10.64.0.1"}}) {
        SCOPED_TRACE(std::string("mode ") + m.spbr);
        ASSERT_EQ(start(client({{"openvpncl_spbr", m.spbr}, {"openvpncl_splitdns", "1"},
                                {"openvpncl_route", "192.168.1.20\niif br1\ndport 443"}}))
                      .status,
                  0);
        ASSERT_EQ(route_up().status, 0);
        const std::string to = std::string(" --dport 53 -j DNAT --to-destination ") + m.target;
        // Each host or interface gets two rules, as DNS uses both UDP and TCP. The address was
        // entered without a prefix length; iptables lists it with /32.
        for (const std::string &rule : {"-A PREROUTING -s 192.168.1.20/32 -p udp -m udp" + to,
                                        "-A PREROUTING -s 192.168.1.20/32 -p tcp -m tcp" + to,
                                        "-A PREROUTING -i br1 -p udp -m udp" + to, "-A PREROUTING -i br1 -p tcp -m tcp" + to})
            EXPECT_NE(nat().find(rule), std::string::npos) << rule << "\n" << nat();
        EXPECT_EQ(owner_of(sb, "/tmp/OVPNDEL"), 0);
        EXPECT_EQ(mode_of(sb, "/tmp/OVPNDEL"), 0700u);
        // One undo line for each rule: two sources times two protocols make four. "dport 443"
        // names no host and adds none.
        EXPECT_EQ(lines_of(sb.read("/tmp/OVPNDEL").value_or("")).size(), 4u);
        // The conversion to a string is needed, as comparing two character pointers would compare
        // addresses and not text.
        if (std::string(m.spbr) == "1") {
            EXPECT_EQ(sb.read("/tmp/resolv.dnsmasq"), "nameserver 10.64.0.1\n") << "the router keeps its own servers";
        }
        ASSERT_EQ(route_down().status, 0);
        EXPECT_EQ(nat().find("DNAT"), std::string::npos) << nat();
        // The undo file must go once it has been used, or a later route-down would try to delete
        // the same rules again.
        EXPECT_FALSE(sb.exists("/tmp/OVPNDEL"));
    }
}

// Files in /tmp that another user made under the scripts' names are neither
// run nor restored from.
TEST_F(OpenvpnClientScripts, ScriptsTrustNoFileAnotherUserPlanted) {
    ASSERT_EQ(start(client({{"openvpncl_spbr", "1"}, {"openvpncl_splitdns", "1"}, {"openvpncl_route", "192.168.1.20"}})).status, 0);
    // The file is there before route-up runs. A saved list that root owns would be kept, as on a
    // second run; this one must be replaced by the real list, or route-down would install its name
    // server.
    ASSERT_EQ(as_nobody(sb, "echo 'nameserver 6.6.6.6' >/tmp/resolv.dnsmasq_isp").status, 0);
    ASSERT_EQ(route_up().status, 0);
    EXPECT_EQ(sb.read("/tmp/resolv.dnsmasq_isp"), "nameserver 10.64.0.1\n");
    // route-up has just written its own undo file. It is removed so that the other user can create
    // one under the same name.
    ASSERT_EQ(sb.sh("rm /tmp/OVPNDEL").status, 0);
    ASSERT_EQ(as_nobody(sb, "echo 'touch /tmp/owned' >/tmp/OVPNDEL").status, 0);
    // Skipping the foreign undo file is no failure: the script still ends with 0 and restores the
    // resolver list.
    ASSERT_EQ(route_down().status, 0);
    EXPECT_FALSE(sb.exists("/tmp/owned"));
    EXPECT_EQ(sb.read("/tmp/resolv.dnsmasq"), "nameserver 10.64.0.1\n");
}

// Around the tunnel with the kill switch on: the listed hosts may still use
// the WAN, everyone else is blocked there.
TEST_F(OpenvpnClientScripts, BypassChainLetsTheListedHostsOutThroughTheWan) {
    // The three lines cover the forms that the chain has to translate: an address, an interface
    // and a port range, which ip writes as 1000-2000 and iptables as 1000:2000.
    ASSERT_EQ(start(client({{"openvpncl_spbr", "2"}, {"openvpncl_killswitch", "1"},
                            {"openvpncl_route", "192.168.1.20\niif br1\ndport 1000-2000"}}))
                  .status,
              0);
    ASSERT_EQ(route_up().status, 0);
    // A port match needs a protocol in iptables, so the range takes two rules, one for TCP and one
    // for UDP.
    EXPECT_EQ(sb.run({"iptables", "-S", "vpn-pbr"}).out,
              "-N vpn-pbr\n-A vpn-pbr -s 192.168.1.20/32 -j ACCEPT\n-A vpn-pbr -i br1 -j ACCEPT\n"
              "-A vpn-pbr -p tcp -m tcp --dport 1000:2000 -j ACCEPT\n-A vpn-pbr -p udp -m udp --dport 1000:2000 -j ACCEPT\n");
    // The order matters because the first matching rule decides. Listed hosts are accepted in
    // vpn-pbr before the DROP is reached; for others the chain ends without a verdict, and FORWARD
    // goes on to the DROP. Behind the DROP the jump would have no effect.
    EXPECT_EQ(sb.run({"iptables", "-S", "FORWARD"}).out,
              "-P FORWARD ACCEPT\n-A FORWARD -o eth1 -j vpn-pbr\n-A FORWARD -i tun1 -m state --state NEW -j ACCEPT\n"
              "-A FORWARD -o eth1 -j DROP\n");
    // In this mode table 10 serves the hosts that go around the tunnel, so it has a way out
    // through the WAN even with the kill switch on.
    EXPECT_NE(sh("ip route show table 10").find("default via 10.64.0.1 dev eth1"), std::string::npos);
    ASSERT_EQ(route_down().status, 0);
    // Only the bypass goes with the tunnel. The DROP stays, so the kill switch still holds while
    // no tunnel is up.
    EXPECT_EQ(sb.run({"iptables", "-S", "FORWARD"}).out, "-P FORWARD ACCEPT\n-A FORWARD -o eth1 -j DROP\n");
    EXPECT_NE(sb.run({"iptables", "-S", "vpn-pbr"}).status, 0) << "the chain is gone";
}

// --- Stops

TEST_F(OpenvpnClient, StopCleansUpAndLeavesTheServerAlone) {
    ASSERT_EQ(start(client({{"openvpncl_spbr", "1"}, {"openvpncl_killswitch", "1"}, {"openvpncl_route", "192.168.1.20"}})).status, 0);
    // No route-up has run in this test, so the setting it would have left is put there by hand for
    // the stop to remove.
    sb.seed({{"openvpn_get_dns", "10.9.0.1"}});
    // The server's process name begins with the client's, so a stop that matched by prefix would
    // end both.
    const pid_t daemon = sb.fake_daemon("openvpn"), server = sb.fake_daemon("openvpnserver");
    ASSERT_EQ(sb.run({"service", "openvpn", "stop"}).status, 0);
    // The process may need a moment to end after the service has returned, so this waits. The
    // server is looked at afterwards, when the stop has already taken effect.
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(daemon); }));
    EXPECT_TRUE(sb.alive(server));
    EXPECT_FALSE(sb.has_setting("openvpn_get_dns"));
    EXPECT_EQ(sh("ip rule show table 10"), "");
    EXPECT_EQ(sh("ip route show table 10"), "");
    for (const char *gone : {CONF, ROUTE_UP, "/tmp/openvpncl/client.key"}) EXPECT_FALSE(sb.exists(gone)) << gone;
    EXPECT_TRUE(sb.logged("openvpn: OpenVPN daemon (Client) successfully stopped")) << joined_log(sb);
}

// The same command runs twice, and only the enable switch differs: first the daemon must live on,
// then it must end. This shows that the first result comes from the switch and not from a stop
// that does nothing.
TEST_F(OpenvpnClient, WanStopLeavesADisabledClientsSettingsAndDaemonAlone) {
    sb.seed(client({{"openvpncl_enable", "0"}, {"openvpn_get_dns", "10.9.0.1"}}));
    const pid_t daemon = sb.fake_daemon("openvpn");
    ASSERT_EQ(sb.run({"service", "openvpn_wandone", "stop"}).status, 0);
    EXPECT_TRUE(sb.alive(daemon));
    sb.seed({{"openvpncl_enable", "1"}});
    ASSERT_EQ(sb.run({"service", "openvpn_wandone", "stop"}).status, 0);
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(daemon); }));
    // The plain service stop removes this setting; the one on the WAN path must not.
    EXPECT_EQ(sb.setting("openvpn_get_dns"), "10.9.0.1") << "the WAN path keeps the pushed servers";
}

}  // namespace
