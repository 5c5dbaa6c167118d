// OpenVPN server: openvpn.conf for the variants of its settings (each read
// by the real program's parser), the real daemon started under its own name
// with the tunnel's rules, the key files' modes, the user/password check,
// hostile settings and hostile values from OpenVPN, and the rows that follow
// the WAN or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/pki.h"
#include "tests/services/openvpn_sandbox.h"

namespace {

using namespace ovpn_test;

// Runs the OpenVPN server service in a sandbox from settings alone and judges it by what it leaves
// behind: configuration, key files, scripts, firewall rules, log and processes. server() holds the
// baseline settings, and a test hands it just its differences; start() seeds the result and runs
// the service's start row. The CASES table goes through expect_conf_case, which looks for lines
// and then lets the real program parse the file. With the baseline's dummy key texts the daemon
// soon gives up, so the running test takes real certificates from real(). Tests that call
// route-up.sh or quickAuth.sh by hand need a start first, as that writes the scripts.
constexpr const char *CONF = "/tmp/openvpn/openvpn.conf";

// A routed server on UDP 1194 handing out 10.8.0.0/24 and the LAN's route.
Settings server(const Settings &extra = {}) {
    // Entries in extra take the place of the ones named here, so a case states just its
    // difference. The key and certificate texts are dummies: enough for writing files and for the
    // parser's check, not for a daemon that stays up.
    return with({{"openvpn_enable", "1"},
                 {"openvpn_switch", "1"},
                 {"openvpn_onwan", "0"},
                 {"openvpn_ca", "ca text"},
                 {"openvpn_crt", "certificate text"},
                 {"openvpn_key", "key text"},
                 {"openvpn_dh_btn", "1"},
                 {"openvpn_port", "1194"},
                 {"openvpn_proto", "udp"},
                 {"openvpn_auth", "SHA256"},
                 {"openvpn_cipher", "AES-256-GCM"},
                 {"openvpn_dc1", "AES-256-GCM"},
                 {"openvpn_dc2", "AES-128-GCM"},
                 {"openvpn_dc3", "CHACHA20-POLY1305"},
                 {"openvpn_scramble", "off"},
                 {"openvpn_lzo", "off"},
                 {"openvpn_dupcn", "0"},
                 {"openvpn_proxy", "0"},
                 {"openvpn_cl2cl", "1"},
                 {"openvpn_redirgate", "2"},
                 {"openvpn_tlscip", "0"},
                 {"openvpn_mtu", "1400"},
                 {"openvpn_tuntap", "tun"},
                 {"openvpn_net", "10.8.0.0"},
                 {"openvpn_tunmask", "255.255.255.0"},
                 {"openvpn_config", "push \"dhcp-option DNS 192.168.1.1\""},
                 {"lan_ipaddr", "192.168.1.1"},
                 {"lan_netmask", "255.255.255.0"},
                 {"wan_proto", "dhcp"},
                 {"wan_ifname", "eth1"}},
                extra);
}

// A sandbox whose module tools and DNS server record instead of acting.
class OpenvpnServer : public ::testing::Test {
protected:
    // gtest calls this before each test body, so the recording commands stand before the first
    // service call.
    void SetUp() override {
        // Without these the start would reach for real kernel modules and a real DNS server. The
        // records are also read back: the disabled test wants no modprobe and no insmod call, and
        // the route-up test wants some logger call.
        for (const char *cmd : {"insmod", "modprobe", "rmmod", "dnsmasq", "logger"}) sb.shim(cmd);
    }
    // The settings must be seeded before the service runs, since they are its input. Status 0 says
    // that the service command ended well, not that a daemon stays up: starts with the dummy keys
    // return 0 too, because the daemon reads them after going into the background.
    RunResult start(const Settings &settings) {
        sb.seed(settings);
        return sb.run({"service", "openvpnserver", "start"});
    }
    // gtest builds a new fixture object for each test, so settings, files and processes of one
    // test do not reach the next.
    Sandbox sb;
};

// The whole text is compared here, so a changed order or an extra line shows up as well. The cases
// further down look for single lines and would miss both.
TEST_F(OpenvpnServer, RoutedServerConfigurationIsWholeAndTheProgramReadsIt) {
    ASSERT_EQ(start(server()).status, 0);
    EXPECT_EQ(sb.read(CONF).value_or("(missing)"), harness::source_file("tests/services/data/openvpn_server.conf"));
    expect_openvpn_parses(sb, CONF);
}

// The two lists are matched differently. An entry of lines must equal a whole line:
// "server-bridge" is not met by "server-bridge nogw". An entry of absent is searched as a fragment
// of the whole text, so "fragment" forbids the word in any line, whatever its value.
struct ConfCase {
    const char *name;
    Settings settings;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
};
// gtest finds this by the argument's namespace, so it has to stay beside ConfCase. Without it a
// failing case would be printed as the raw bytes of the struct.
void PrintTo(const ConfCase &c, std::ostream *os) { *os << c.name; }

const ConfCase CASES[] = {
    {"data_ciphers_skip_an_empty_middle_one", server({{"openvpn_dc1", "X-1"}, {"openvpn_dc2", ""}, {"openvpn_dc3", "Y-2"}}),
     {"data-ciphers X-1:Y-2"}, {}},
    {"no_data_ciphers_no_line", server({{"openvpn_dc1", ""}, {"openvpn_dc2", ""}, {"openvpn_dc3", ""}}), {}, {"data-ciphers"}},
    {"redirect_gateway_with_ipv6", server({{"openvpn_redirgate", "1"}, {"openvpn_v6netmask", "fd00:8::/64"}, {"ipv6_enable", "1"}}),
     {"push \"redirect-gateway ipv6 def1\"", "server-ipv6 fd00:8::/64"}, {"vpn_gateway"}},
    {"redirect_gateway_without_ipv6", server({{"openvpn_redirgate", "1"}, {"openvpn_v6netmask", "fd00:8::/64"}}),
     {"push \"redirect-gateway def1\""}, {"server-ipv6"}},
    {"pushed_lan_route_is_the_lans_network", server({{"lan_ipaddr", "172.16.5.1"}, {"lan_netmask", "255.255.0.0"}}),
     {"push \"route 172.16.0.0 255.255.0.0 vpn_gateway\""}, {}},
    {"tcp_writes_nodelay_and_no_fragment",
     server({{"openvpn_proto", "tcp-server"}, {"openvpn_fragment", "1300"}, {"openvpn_mssfix", "1"}}),
     {"proto tcp-server", "tcp-nodelay", "mtu-disc yes"}, {"fragment", "mssfix", "fast-io"}},
    {"udp_fragment_and_mssfix", server({{"openvpn_fragment", "1300"}, {"openvpn_mssfix", "1"}}),
     {"fast-io", "fragment 1300", "mssfix"}, {"mtu-disc yes"}},
    {"tun_mtu_0_writes_none", server({{"openvpn_mtu", "0"}}), {}, {"tun-mtu"}},
    {"static_key_mode", server({{"openvpn_tls_btn", "2"}, {"openvpn_static", "static key text"}}),
     {"secret /tmp/openvpn/static.key"}, {"ca /tmp/openvpn/ca.crt"}},
    {"static_key_mode_without_a_key_falls_back_to_certificates", server({{"openvpn_tls_btn", "2"}}),
     {"ca /tmp/openvpn/ca.crt", "cert /tmp/openvpn/cert.pem", "key /tmp/openvpn/key.pem"}, {"secret"}},
    {"pkcs12_bundle_with_dh_file", server({{"openvpn_pkcs", "1"}, {"openvpn_pkcs12", "bundle"}, {"openvpn_dh", "dh text"}, {"openvpn_dh_btn", "0"}}),
     {"dh /tmp/openvpn/dh.pem", "pkcs12 /tmp/openvpn/cert.p12"}, {"ca /tmp/openvpn/ca.crt", "dh none"}},
    {"tls_crypt", server({{"openvpn_tlsauth", "ta text"}, {"openvpn_tls_btn", "1"}}), {"tls-crypt /tmp/openvpn/ta.key"}, {}},
    {"tls_crypt_v2", server({{"openvpn_tlsauth", "ta text"}, {"openvpn_tls_btn", "4"}}), {"tls-crypt-v2 /tmp/openvpn/ta.key"}, {}},
    {"tls_auth_direction_0", server({{"openvpn_tlsauth", "ta text"}, {"openvpn_tls_btn", "0"}}),
     {"tls-auth /tmp/openvpn/ta.key 0"}, {}},
    {"tls_cipher", server({{"openvpn_tlscip", "TLS-ECDHE-ECDSA-WITH-AES-256-GCM-SHA384"}}),
     {"tls-cipher TLS-ECDHE-ECDSA-WITH-AES-256-GCM-SHA384"}, {}},
    {"empty_tls_cipher_writes_no_line_the_daemon_would_refuse", server({{"openvpn_tlscip", ""}}), {}, {"tls-cipher"}},
    {"compression_words", server({{"openvpn_lzo", "compress lz4-v2"}}), {"compress lz4-v2"}, {"comp-lzo"}},
    {"comp_lzo_argument", server({{"openvpn_lzo", "adaptive"}}), {"comp-lzo adaptive"}, {}},
    {"scramble_is_kept_for_the_firmwares_build", server({{"openvpn_scramble", "xormask 5"}}),
     {"disable-dco", "scramble xormask 5"}, {}},
    {"duplicate_cn_and_no_pool", server({{"openvpn_dupcn", "1"}, {"openvpn_cl2cl", "0"}}), {"duplicate-cn"},
     {"ifconfig-pool-persist", "client-to-client"}},
    {"bridged_pool", server({{"openvpn_tuntap", "tap"}, {"openvpn_gateway", "192.168.1.1"}, {"openvpn_mask", "255.255.255.0"},
                             {"openvpn_startip", "192.168.1.200"}, {"openvpn_endip", "192.168.1.220"}}),
     {"server-bridge 192.168.1.1 255.255.255.0 192.168.1.200 192.168.1.220", "dev tap2"}, {"dev tun2", "server 10."}},
    {"dhcp_proxy_bridge_with_redirect", server({{"openvpn_tuntap", "tap"}, {"openvpn_proxy", "1"}, {"openvpn_redirgate", "1"}}),
     {"server-bridge", "dev tap2"}, {"ifconfig-pool-persist"}},
    {"dhcp_proxy_bridge", server({{"openvpn_tuntap", "tap"}, {"openvpn_proxy", "1"}}), {"server-bridge nogw", "dev tap2"}, {}},
    {"crl_and_shaping", server({{"openvpn_crl", "crl text"}, {"wshaper_enable", "1"}}),
     {"crl-verify /tmp/openvpn/ca.crl", "passtos"}, {}},
    {"user_password_check",
     server({{"openvpn_enuserpass", "1"}, {"openvpn_userpassnum", "1"}, {"openvpn_userpass", "alice=pw"}}),
     {"script-security 3", "username-as-common-name", "verify-client-cert optional",
      "auth-user-pass-verify /tmp/openvpn/quickAuth.sh via-env"}, {}},
    {"no_user_password_check_without_users",
     server({{"openvpn_enuserpass", "1"}, {"openvpn_userpassnum", "0"}, {"openvpn_userpass", "alice=pw"}}), {},
     {"auth-user-pass-verify"}},
    {"switch_0_keeps_keys_and_own_text_only", server({{"openvpn_switch", "0"}, {"openvpn_config", "dev tun2\nserver 10.9.0.0 255.255.255.0"}}),
     {"ca /tmp/openvpn/ca.crt", "dev tun2", "server 10.9.0.0 255.255.255.0"}, {"port", "keepalive", "route-up"}},
    // Hostile values: each is left out (logged), nothing rides in on it, and
    // the rest of the file stands.
    {"port_with_a_directive_is_left_out", server({{"openvpn_port", "1194\nup /tmp/x.sh"}}), {"proto udp"},
     {"port 1194", "up /tmp/x.sh"}},
    {"cipher_with_a_blank_is_left_out", server({{"openvpn_cipher", "AES-256-GCM up /tmp/x.sh"}}), {"auth SHA256"},
     {"cipher AES", "up /tmp/x.sh"}},
    {"protocol_other_than_openvpns_is_left_out", server({{"openvpn_proto", "udp\nscript-security 3"}}), {"port 1194"},
     {"proto", "script-security 3"}},
    {"network_with_a_directive_is_left_out", server({{"openvpn_net", "10.8.0.0 255.255.255.0\nup /tmp/x.sh"}}),
     {"dev tun2"}, {"server 10.8.0.0", "up /tmp/x.sh"}},
    {"scramble_with_a_line_break_is_left_out", server({{"openvpn_scramble", "xormask\nup /tmp/x.sh"}}), {},
     {"scramble", "up /tmp/x.sh", "disable-dco"}},
    {"data_cipher_with_a_directive_is_left_out", server({{"openvpn_dc2", "AES-128-GCM\nup /tmp/x.sh"}}),
     {"data-ciphers AES-256-GCM:CHACHA20-POLY1305"}, {"up /tmp/x.sh"}},
    {"custom_options_stay_raw", server({{"openvpn_config", "verb 4\nmute 10"}}), {"verb 4", "mute 10"}, {}},
};

// Joins the fixture to the table, so each case runs as a test of its own with its own sandbox.
class OpenvpnServerConf : public OpenvpnServer, public ::testing::WithParamInterface<ConfCase> {};

// One bad value must not stop the service: the hostile cases go through the same status check as
// the good ones.
TEST_P(OpenvpnServerConf, WritesTheLinesAndTheProgramReadsThem) {
    const ConfCase &c = GetParam();
    ASSERT_EQ(start(c.settings).status, 0);
    // The lines are checked before the parser runs, so a wrong line is still reported when the
    // program refuses the file.
    expect_conf_case(sb, CONF, c.lines, c.absent);
}

// The case's name becomes part of the test's name. gtest accepts letters, digits and underscores
// there and wants each name once, which binds new entries of the table.
INSTANTIATE_TEST_SUITE_P(Cases, OpenvpnServerConf, ::testing::ValuesIn(CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// The log names the setting and the reason. If it repeated the value, the text after the line
// break could pass for a message of its own.
TEST_F(OpenvpnServer, HostileValuesAreLoggedByTheirSettingsName) {
    // Two bad values in one start show that the first does not end the checking: both must be
    // logged, and the status is still 0.
    ASSERT_EQ(start(server({{"openvpn_port", "1194\nup /tmp/x.sh"}, {"openvpn_net", "10.8.0.0;reboot"}})).status, 0);
    EXPECT_TRUE(sb.logged("openvpn: openvpn_port is no valid port number, left out")) << joined_log(sb);
    EXPECT_TRUE(sb.logged("openvpn: openvpn_net is no valid IPv4 address, left out")) << joined_log(sb);
    EXPECT_FALSE(sb.logged("up /tmp/x.sh")) << "the value itself is not logged";
}

// The folder itself must be missing, which covers every file in it. Empty call lists mean
// something here because SetUp replaced both module tools with recorders.
TEST_F(OpenvpnServer, DisabledServerLoadsNothingAndWritesNothing) {
    ASSERT_EQ(start(server({{"openvpn_enable", "0"}})).status, 0);
    EXPECT_FALSE(sb.exists("/tmp/openvpn"));
    EXPECT_TRUE(sb.calls("modprobe").empty());
    EXPECT_TRUE(sb.calls("insmod").empty());
}

// Private keys are the owner's alone from their creation; certificates are
// readable. The program runs through a link in root's own folder, never
// through a name in /tmp that anyone could have made first.
TEST_F(OpenvpnServer, KeyFilesKeepTheirModesAndTheLinkIsInRootsFolder) {
    // Planted before the start and by another user, so the service finds the name already taken.
    ASSERT_EQ(as_nobody(sb, "ln -s /bin/sh /tmp/openvpnserver").status, 0);
    // The optional texts are all given, because the table below expects a file for each of them.
    ASSERT_EQ(start(server({{"openvpn_dh", "dh"}, {"openvpn_crl", "crl"}, {"openvpn_tlsauth", "ta"},
                            {"openvpn_pkcs12", "p12"}, {"openvpn_static", "static"}, {"openvpn_key", "secret key\n"}}))
                  .status,
              0);
    // Three groups: 0644 for what may be public, 0600 for keys and the configuration, 0700 for
    // scripts that the owner runs.
    const std::pair<const char *, mode_t> files[] = {
        {"dh.pem", 0644},   {"ca.crt", 0644},   {"cert.pem", 0644},   {"ca.crl", 0644},
        {"key.pem", 0600},  {"ta.key", 0600},   {"cert.p12", 0600},   {"static.key", 0600},
        {"clcon.sh", 0700}, {"route-up.sh", 0700}, {"route-down.sh", 0700}, {"openvpn.conf", 0600},
    };
    // mode_of gives 0 for a file that is not there, so this comparison also proves that the file
    // exists. It reads with lstat and keeps the special bits, so a link or a set-user bit would
    // show too.
    for (const auto &[file, mode] : files) EXPECT_EQ(mode_of(sb, std::string("/tmp/openvpn/") + file), mode) << file;
    EXPECT_EQ(sb.read("/tmp/openvpn/key.pem"), "secret key\n") << "written as it stands";
    // With 0700 on the folder other users cannot reach even the 0644 files inside it.
    EXPECT_EQ(mode_of(sb, "/tmp/openvpn"), 0700u);
    EXPECT_EQ(sb.sh("readlink /tmp/openvpn/openvpnserver").out, "/usr/sbin/openvpn\n");
    EXPECT_EQ(sb.sh("readlink /tmp/openvpnserver").out, "/bin/sh\n") << "the planted name is not used";
    // The per-client default configuration, even when empty.
    EXPECT_EQ(sb.read("/tmp/openvpn/ccd/DEFAULT"), "");
    EXPECT_TRUE(sb.logged("openvpn: OpenVPN daemon (Server) starting/restarting..."));
}

// The user's text follows the interpreter line unchanged. $common_name must still be there
// unexpanded, since the hook's shell fills it in when the hook runs.
TEST_F(OpenvpnServer, ConnectHooksAreTheUsersCommands) {
    ASSERT_EQ(start(server({{"openvpn_clcon", "logger connected $common_name"}, {"openvpn_cldiscon", ""}})).status, 0);
    EXPECT_EQ(sb.read("/tmp/openvpn/clcon.sh"), "#!/bin/sh\nlogger connected $common_name\n");
    // An empty command still gives a script that runs and does nothing: the interpreter line, then
    // an empty line.
    EXPECT_EQ(sb.read("/tmp/openvpn/cldiscon.sh"), "#!/bin/sh\n\n");
}

// --- The real daemon

class OpenvpnServerRunning : public OpenvpnServer {
protected:
    // What the daemon says of its state on its management port.
    std::string state() const { return sb.run({"timeout", "1", "busybox", "nc", "127.0.0.1", "14"}, {}, "state\n").out; }
    bool connected_now() const { return state().find(",CONNECTED,SUCCESS,10.8.0.1,") != std::string::npos; }
    // Lays a real authority, certificate and key over the baseline, then extra over both, so a
    // test's own entries win.
    Settings real(const Settings &extra = {}) {
        const harness::Pki pki = harness::make_pki(sb);
        return with(server({{"openvpn_ca", pki.ca}, {"openvpn_crt", pki.server_crt}, {"openvpn_key", pki.server_key}}),
                    extra);
    }
};

TEST_F(OpenvpnServerRunning, DaemonRunsUnderItsOwnNameWithTheTunnelsRulesAndTheStopTakesThemAway) {
    // All four switches are on, so the filter, nat and raw tables each hold rules to compare, to
    // run again and to take away.
    const Settings s = real({{"openvpn_fw", "1"}, {"openvpn_mit", "1"}, {"openvpn_allowcnwan", "1"},
                             {"openvpn_allowcnlan", "1"}});
    // The start returns before the tunnel is up, hence the wait that follows. What comes after it
    // relies on route-up having run.
    ASSERT_EQ(start(s).status, 0);
    // route-up has run once its rule script is there.
    ASSERT_TRUE(Sandbox::wait_until([&] { return sb.exists("/tmp/openvpnsrv_fw.sh"); }, 10))
        << "no tunnel: " << joined_log(sb) << sb.sh("ip addr; ps -ef").out << state();
    EXPECT_TRUE(connected_now()) << state();
    EXPECT_TRUE(sb.logged("openvpn: daemon successfully started"));
    EXPECT_NE(sb.sh("ip -4 addr show dev tun2").out.find("inet 10.8.0.1/24"), std::string::npos);
    const std::string pid = sb.read("/var/run/openvpnd.pid").value_or("");
    ASSERT_FALSE(pid.empty());
    // The pid file ends in a line break, which is cut off before the path is built. The kernel
    // keeps 15 characters of a process name, and openvpnserver has 13, so it appears in full.
    EXPECT_EQ(sb.read("/proc/" + pid.substr(0, pid.find('\n')) + "/comm"), "openvpnserver\n");
    // The tunnel's device is handed to the DNS server through this setting; the stop has to empty
    // it again, as checked below.
    EXPECT_EQ(sb.setting("dnsmasq_addifvpn"), "tun2");

    // route-up left its rules, as plain words, for the firewall builds.
    const std::string rules = sb.read("/tmp/openvpnsrv_fw.sh").value_or("(missing)");
    EXPECT_EQ(owner_of(sb, "/tmp/openvpnsrv_fw.sh"), 0);
    EXPECT_EQ(mode_of(sb, "/tmp/openvpnsrv_fw.sh"), 0700u);
    // OpenVPN's variables exist only while it calls route-up. A firewall build runs this script
    // without them, so a remaining $ would expand to nothing there.
    EXPECT_EQ(rules.find('$'), std::string::npos) << rules;
    // iptables lists the filter table unless told otherwise, so nat and raw have to be asked for
    // by name.
    const std::string filter = sb.run({"iptables", "-S"}).out, nat = sb.run({"iptables", "-t", "nat", "-S"}).out,
                      raw = sb.run({"iptables", "-t", "raw", "-S"}).out;
    // The texts are spelled as iptables prints them, not as a script would write them, because
    // they are searched in its listing.
    for (const char *rule : {"-A INPUT -i tun2 -m state --state NEW -j DROP", "-A FORWARD -i tun2 -m state --state NEW -j DROP"})
        EXPECT_NE(filter.find(rule), std::string::npos) << rule << "\n" << filter;
    // br+ covers all interfaces whose names begin with br.
    for (const char *rule : {"-A POSTROUTING -s 10.8.0.0/24 -o eth1 -j MASQUERADE", "-A POSTROUTING -s 10.8.0.0/24 -o br+ -j MASQUERADE"})
        EXPECT_NE(nat.find(rule), std::string::npos) << rule << "\n" << nat;
    // Drops packets for tunnel addresses that arrive by an interface other than the tunnel.
    EXPECT_NE(raw.find("-A PREROUTING -d 10.8.0.0/24 ! -i tun2 -j DROP"), std::string::npos) << raw;

    // A firewall build loads a fresh rule set and runs the script again:
    // the same rules.
    const std::string all = sb.run({"iptables-save"}).out;
    // -F removes rules but leaves chains and policies. Without it the script would add its rules a
    // second time and the comparison would fail.
    ASSERT_EQ(sb.sh("for t in filter nat raw; do iptables -t $t -F; done").status, 0);
    ASSERT_EQ(sb.run({"/tmp/openvpnsrv_fw.sh"}).status, 0);
    // Drops the comment lines, which carry the time of saving, and the chain lines, which carry
    // packet counters. Both can differ between two saves of the same rules.
    auto rules_only = [](const std::string &save) {
        std::string out;
        for (const std::string &l : lines_of(save))
            if (l[0] != '#' && l[0] != ':') out += l + "\n";
        return out;
    };
    // Compared as one text, so the order of the rules counts as well as their wording.
    EXPECT_EQ(rules_only(sb.run({"iptables-save"}).out), rules_only(all));

    // The client's stop leaves the server alone.
    ASSERT_EQ(sb.run({"service", "openvpn", "stop"}).status, 0);
    EXPECT_TRUE(connected_now()) << "the client's stop ended the server";

    ASSERT_EQ(sb.run({"service", "openvpnserver", "stop"}).status, 0);
    // Asked once, without waiting, so the stop may return only when the daemon is gone.
    EXPECT_EQ(sb.sh("busybox pidof openvpnserver || echo none").out, "none\n");
    // An empty built-in chain lists as its policy line alone, so equality here means that no rule
    // is left.
    EXPECT_EQ(sb.run({"iptables", "-t", "nat", "-S", "POSTROUTING"}).out, "-P POSTROUTING ACCEPT\n") << "route-down ran";
    EXPECT_EQ(sb.run({"iptables", "-S", "INPUT"}).out, "-P INPUT ACCEPT\n");
    EXPECT_EQ(sb.run({"iptables", "-t", "raw", "-S", "PREROUTING"}).out, "-P PREROUTING ACCEPT\n");
    EXPECT_EQ(sb.setting("dnsmasq_addifvpn"), "");
    for (const char *gone : {"/tmp/openvpnsrv_fw.sh", CONF, "/tmp/openvpn/key.pem", "/tmp/openvpn/route-up.sh"})
        EXPECT_FALSE(sb.exists(gone)) << gone;
    EXPECT_TRUE(sb.logged("openvpnserver: OpenVPN daemon (Server) successfully stopped")) << joined_log(sb);
}

// --- The scripts OpenVPN runs

// What OpenVPN hands to route-up; a hostile device name stops the script
// before anything reaches a command or a file.
TEST_F(OpenvpnServer, RouteUpRefusesADeviceThatIsNoInterfaceName) {
    // Both switches give route-up rules to write, so a missing rule file below comes from the
    // refused device and not from having nothing to do.
    ASSERT_EQ(start(server({{"openvpn_fw", "1"}, {"openvpn_allowcnwan", "1"}})).status, 0);
    // Linux allows 15 characters in an interface name and the last entry has 18. The empty entry
    // stands for a call that gives no device.
    for (const char *dev : {"tun2;touch /tmp/owned", "$(touch /tmp/owned)", "tun2 -j ACCEPT", "", "a-very-long-name-x"}) {
        RunResult r = sb.run({"/tmp/openvpn/route-up.sh"}, {{"dev", dev}, {"ifconfig_local", "10.8.0.1"}});
        // Exactly 1, the script's own refusal; a shell that trips over a syntax error or a missing
        // command ends with another number.
        EXPECT_EQ(r.status, 1) << dev;
        EXPECT_FALSE(sb.exists("/tmp/owned")) << dev;
        // Checked after each device, so a rule file written for one of them is reported with its
        // name.
        EXPECT_FALSE(sb.exists("/tmp/openvpnsrv_fw.sh")) << dev;
    }
    EXPECT_EQ(sb.setting("dnsmasq_addifvpn"), "");
    EXPECT_FALSE(sb.calls("logger").empty());
}

// Hostile tunnel addresses leave the address rule out; the rest stands.
TEST_F(OpenvpnServer, RouteUpLeavesOutTunnelAddressesThatAreNoAddresses) {
    // The raw table's rule needs the tunnel address and the INPUT rule does not, so one run can
    // lose the first and keep the second.
    ASSERT_EQ(start(server({{"openvpn_mit", "1"}, {"openvpn_fw", "1"}})).status, 0);
    // 256 is above the largest octet, 255; 010 has a leading zero, which some readers take as
    // octal 8; 10.8.0 is one part short.
    for (const char *local : {"10.8.0.1 -j ACCEPT", "10.8.0.1;reboot", "10.8.0.256", "010.8.0.1", "10.8.0"}) {
        RunResult r = sb.run({"/tmp/openvpn/route-up.sh"}, {{"dev", "tun2"}, {"ifconfig_local", local},
                                                           {"ifconfig_netmask", "255.255.255.0"}});
        EXPECT_EQ(r.status, 0) << local << ": " << r.err;
        const std::string rules = sb.read("/tmp/openvpnsrv_fw.sh").value_or("");
        EXPECT_EQ(rules.find("raw"), std::string::npos) << local << "\n" << rules;
        EXPECT_NE(rules.find("iptables -I INPUT -i tun2 -m state --state NEW -j DROP"), std::string::npos) << rules;
    }
}

// A rule script another user planted in /tmp is replaced by root's own.
TEST_F(OpenvpnServer, RouteUpReplacesAPlantedRuleScript) {
    // Brings route-up.sh into place. The daemon with the dummy keys opens no tunnel, so the call
    // below is the one that writes the rules.
    ASSERT_EQ(start(server({{"openvpn_fw", "1"}})).status, 0);
    // Has to come after the start, so that the planted file is what route-up meets.
    ASSERT_EQ(as_nobody(sb, "printf '#!/bin/sh\\ntouch /tmp/owned\\n' >/tmp/openvpnsrv_fw.sh; chmod 777 /tmp/openvpnsrv_fw.sh").status, 0);
    RunResult r = sb.run({"/tmp/openvpn/route-up.sh"}, {{"dev", "tun2"}});
    EXPECT_EQ(r.status, 0) << r.err;
    // Writing into the planted file would leave user 99 as its owner. Owner 0 shows that a new
    // file took its place.
    EXPECT_EQ(owner_of(sb, "/tmp/openvpnsrv_fw.sh"), 0);
    EXPECT_EQ(mode_of(sb, "/tmp/openvpnsrv_fw.sh"), 0700u);
    EXPECT_FALSE(sb.exists("/tmp/owned"));
}

// quickAuth.sh with the client's name and password as OpenVPN gives them.
TEST_F(OpenvpnServer, UserPasswordCheckComparesLiterally) {
    // Split at blanks the list has seven entries, the number given, so an entry that is missing
    // afterwards was dropped for its form.
    ASSERT_EQ(start(server({{"openvpn_enuserpass", "1"},
                            {"openvpn_userpassnum", "7"},
                            {"openvpn_userpass", "alice=s3cret bob=p*ss carol=* dave=1000 eve=pw\nmallory=x =nameless frank=a=b"}}))
                  .status,
              0);
    // The entry of eve holds a line break and goes as a whole, so mallory gets no line either.
    // "=nameless" has no name. "frank=a=b" is split at its first equals sign, which leaves the
    // password a=b.
    EXPECT_EQ(sb.read("/tmp/openvpn/openvpn-auth"), "alice s3cret\nbob p*ss\ncarol *\ndave 1000\nfrank a=b\n");
    EXPECT_EQ(mode_of(sb, "/tmp/openvpn/openvpn-auth"), 0600u);
    EXPECT_EQ(mode_of(sb, "/tmp/openvpn/quickAuth.sh"), 0700u);
    // status is the script's exit code, by which OpenVPN decides: 0 lets the client in, 1 turns it
    // away.
    struct Login {
        const char *user, *password;
        int status;
    };
    // Besides wrong passwords these try ways in which a loose comparison could match: shell
    // patterns (al*), regular expressions (.*), numbers (1e3 equals 1000 as a number but not as
    // text) and a name that holds a whole "name password" line. The stars of bob and carol are
    // plain characters of their passwords.
    const Login logins[] = {
        {"alice", "s3cret", 0}, {"alice", "S3cret", 1}, {"alice", "s3cret ", 1}, {"alice ", "s3cret", 1},
        {"al*", "s3cret", 1},   {"alice", "*", 1},      {"alice", "", 1},        {"bob", "p*ss", 0},
        {"bob", "pXss", 1},     {"carol", "*", 0},      {"carol", "x", 1},       {"dave", "1e3", 1},
        {"dave", "1000", 0},    {"frank", "a=b", 0},    {"mallory", "x", 1},     {"", "", 1},
        {"alice s3cret", "", 1}, {".*", "s3cret", 1},   {"$(touch /tmp/owned)", "x", 1},
    };
    for (const Login &l : logins) {
        // The two variables are the ones OpenVPN sets when the check is configured with via-env.
        RunResult r = sb.run({"/tmp/openvpn/quickAuth.sh"}, {{"username", l.user}, {"password", l.password}});
        EXPECT_EQ(r.status, l.status) << "[" << l.user << "] [" << l.password << "] " << r.err;
    }
    EXPECT_FALSE(sb.exists("/tmp/owned"));
}

TEST_F(OpenvpnServer, UserListStopsAtTheNumberOfUsers) {
    // Three users are listed and the number is 2, so c gets no line.
    ASSERT_EQ(start(server({{"openvpn_enuserpass", "1"}, {"openvpn_userpassnum", "2"}, {"openvpn_userpass", "a=1 b=2 c=3"}})).status, 0);
    EXPECT_EQ(sb.read("/tmp/openvpn/openvpn-auth"), "a 1\nb 2\n");
}

// --- Rows

TEST_F(OpenvpnServer, WanAndSystemRowsFollowOpenvpnOnwan) {
    // starts tells whether this row is the one that acts for this value of openvpn_onwan.
    struct Row {
        const char *onwan, *row;
        bool starts;
    };
    // All four pairs are listed: for either value one row starts the server and the other keeps
    // still, so it is never started twice.
    const Row rows[] = {
        {"1", "openvpnserverwan", true}, {"1", "openvpnserversys", false},
        {"0", "openvpnserverwan", false}, {"0", "openvpnserversys", true},
    };
    for (const Row &r : rows) {
        // A sandbox for each pair, since a configuration left by an earlier row would look like a
        // start by the next one.
        Sandbox box;
        box.shim("modprobe");
        box.seed(server({{"openvpn_onwan", r.onwan}}));
        // A row that has nothing to do still ends with 0, so the file is what tells the two apart.
        ASSERT_EQ(box.run({"service", r.row, "start"}).status, 0);
        EXPECT_EQ(box.exists(CONF), r.starts) << r.row << " with openvpn_onwan " << r.onwan;
    }
}

// A stop while no daemon runs leaves the files; a stop ends only the server.
TEST_F(OpenvpnServer, StopEndsOnlyTheServer) {
    ASSERT_EQ(start(server()).status, 0);
    // The daemon goes into the background before it reads the (dummy) keys,
    // then gives up.
    ASSERT_TRUE(Sandbox::wait_until([&] { return sb.run({"busybox", "pidof", "openvpnserver"}).status != 0; }))
        << sb.sh("ps -ef").out;
    ASSERT_EQ(sb.run({"service", "openvpnserver", "stop"}).status, 0);
    EXPECT_TRUE(sb.exists(CONF)) << "nothing ran, nothing is removed";
    // openvpn is the beginning of openvpnserver, so a stop that matched part of a name would end
    // this one as well.
    const pid_t client = sb.fake_daemon("openvpn");
    const pid_t daemon = sb.fake_daemon("openvpnserver");
    ASSERT_EQ(sb.run({"service", "openvpnserver", "stop"}).status, 0);
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(daemon); }));
    EXPECT_TRUE(sb.alive(client)) << "the client's daemon is left alone";
    // This time a daemon was running, so the files go with it, unlike after the first stop.
    EXPECT_FALSE(sb.exists(CONF));
}

}  // namespace
