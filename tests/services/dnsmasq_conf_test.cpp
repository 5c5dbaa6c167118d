// "/tmp/dnsmasq.conf" as `service dnsmasq start` writes it, case by case;
// every file must pass the real server's own check. The daemon itself is a
// recording shim here (dnsmasq_serve_test runs the real one).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/services/dns_sandbox.h"
#include "tests/harness/sandbox.h"

namespace {

using dns_test::lan_settings;
using dns_test::Settings;
using dns_test::with;

// One row of the table test below. The settings are laid over lan_settings(), so a row names just
// what differs from the plain LAN, and the remaining fields say what the resulting file and log
// must show. The fields are filled by position in CASES, so a new field belongs at the end, with a
// default, or the existing rows shift.
struct ConfCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // and underscores, as GoogleTest demands of parameter names.
    const char *name;
    Settings settings;
    // Compared for equality, so "interface=br0" is not satisfied by "interface=br0,br1". Order and
    // repetition in the file are not checked.
    std::vector<std::string> lines;   // each is a whole line of the file
    // Matched as substrings, which makes a short fragment strict: "br2" forbids a range, an option
    // and an interface entry for br2 all at once.
    std::vector<std::string> absent;  // no line contains any of these
    // Rows that expect no message leave this out, and the null then skips the log check.
    const char *logged = nullptr;     // a log line says this
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in ConfCase's namespace.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const ConfCase &c, std::ostream *os) { *os << c.name; }


const ConfCase CASES[] = {
    {"range_leaving_the_subnet_ends_at_its_last_host",
     {{"dhcp_num", "200"}},
     {"dhcp-range=br0,192.168.1.100,192.168.1.254,255.255.255.0,1440m", "dhcp-lease-max=155"},
     {"192.168.2."},
     "ends at 192.168.1.254"},
    {"zero_addresses_still_give_a_range_of_its_start",
     {{"dhcp_num", "0"}},
     {"dhcp-range=br0,192.168.1.100,192.168.1.100,255.255.255.0,1440m", "dhcp-lease-max=1"},
     {},
     "ends at 192.168.1.100"},
    {"users_cache_size_replaces_the_generated_one",
     {{"dnsmasq_options", "cache-size=300\nlog-dhcp"}},
     {"cache-size=300", "log-dhcp", "dns-forward-max=150"},
     {"cache-size=1500"}},
    {"static_leases_good_short_and_hostile",
     {{"static_leasenum", "5"},
      {"static_leases",
       "00:11:22:33:44:55=printer=192.168.1.20= 00:11:22:33:44:56=nas=192.168.1.21=60 "
       "00:11:22:33:44:57=onlyname 00:11:22:33:44:58=ev,il=192.168.1.22= "
       "00:11:22:33:44:59=x\ndhcp-script=/bin/sh=192.168.1.23="}},
     {"dhcp-host=00:11:22:33:44:55,printer,192.168.1.20,infinite", "dhcp-host=00:11:22:33:44:56,nas,192.168.1.21,60m",
      "dhcp-lease-max=55"},
     {"onlyname", "ev,il", "dhcp-script", "192.168.1.23"},
     "static lease 3 skipped"},
    {"multi_dhcp_on_off_and_default_lease",
     {{"mdhcpd", "br1>On>50>20>120 br2>Off>50>20>120 br3>On>10>5"},
      {"mdhcpd_count", "3"},
      {"br1_ipaddr", "192.168.2.1"},
      {"br1_netmask", "255.255.255.0"},
      {"br2_ipaddr", "192.168.4.1"},
      {"br2_netmask", "255.255.255.0"},
      {"br3_ipaddr", "192.168.3.1"},
      {"br3_netmask", "255.255.255.0"}},
     {"interface=br0,br1,br3", "dhcp-lease-max=75", "dhcp-option=br1,3,192.168.2.1", "dhcp-option=br3,3,192.168.3.1",
      "dhcp-range=br1,192.168.2.50,192.168.2.69,255.255.255.0,120m",
      "dhcp-range=br3,192.168.3.10,192.168.3.14,255.255.255.0,3660m"},
     {"br2"}},
    {"multi_dhcp_relayed_entry_is_listened_on_not_served",
     {{"mdhcpd", "br1>fwd>50>20>120"}, {"mdhcpd_count", "1"}, {"br1_ipaddr", "192.168.2.1"},
      {"br1_netmask", "255.255.255.0"}},
     {"interface=br0,br1", "dhcp-lease-max=50"},
     {"dhcp-range=br1", "dhcp-option=br1"}},
    {"pptp_server_listens_on_a_relayed_entry_by_address",
     {{"pptpd_enable", "1"}, {"mdhcpd", "br1>fwd>50>20>120 br2>Off>50>20>120"}, {"mdhcpd_count", "2"},
      {"br1_ipaddr", "192.168.2.1"}, {"br1_netmask", "255.255.255.0"}, {"br2_ipaddr", "192.168.4.1"},
      {"br2_netmask", "255.255.255.0"}},
     {"listen-address=127.0.0.1,192.168.1.1,192.168.2.1"},
     {"192.168.4.1"}},
    {"multi_dhcp_hostile_interface_is_not_listed",
     {{"mdhcpd", "br1,eth0>On>50>20>120"}, {"mdhcpd_count", "1"}},
     {"interface=br0"},
     {"eth0"},
     "bad interface name"},
    {"dhcpv6_with_infinite_leases",
     {{"ipv6_enable", "1"},
      {"dnsipv6_enable", "1"},
      {"dnsipv6_interfaces", "br0"},
      {"dnsipv6_range_start", "1000"},
      {"dnsipv6_range_end", "2000"},
      {"dnsipv6_leasetime", "0"},
      {"dnsipv6_ralifetime", "1800"}},
     {"dhcp-range=::1000,::2000,constructor:br0,ra-names,ra-stateless,infinite", "ra-param=br0,10,1800", "enable-ra",
      "quiet-dhcp6", "quiet-ra"},
     {}},
    {"wan_domain_from_the_peer",
     {{"dhcp_domain", "wan"}, {"wan_get_domain", "isp.example"}},
     {"domain=isp.example"},
     {"domain=home.lan"}},
    {"hostile_domain_from_the_peer_adds_nothing",
     {{"dhcp_domain", "wan"}, {"wan_get_domain", "isp.example\ndhcp-script=/tmp/x"}},
     {},
     {"domain=", "dhcp-script"},
     "no domain line"},
    {"clients_get_the_upstream_servers",
     {{"dns_dnsmasq", "0"},
      {"wan_get_dns", "192.0.2.53 2001:db8::53 bogus,1.2.3.4"},
      {"ipv6_enable", "1"},
      {"dnsipv6_enable", "1"},
      {"dnsipv6_interfaces", ""},
      {"dnsipv6_range_start", "1000"},
      {"dnsipv6_range_end", "2000"},
      {"dnsipv6_leasetime", "60"},
      {"dnsipv6_ralifetime", "1800"}},
     {"port=0", "dhcp-option=option6:dns-server,[2001:db8::53]", "dhcp-option=option:dns-server,192.0.2.53"},
     {"bogus,", "1.2.3.4"}},
    {"pptp_server_listens_by_address",
     {{"pptpd_enable", "1"}, {"dnsmasq_addlisten", "10.8.0.1 bad;addr"}},
     {"listen-address=127.0.0.1,192.168.1.1,10.8.0.1"},
     {"interface=", "bad;addr"}},
    {"hotspot_listens_on_its_interface_and_the_lan",
     {{"chilli_enable", "1"}, {"chilli_interface", "wlan0"}},
     {"interface=wlan0,br0"},
     {}},
    {"leases_kept_in_settings",
     {{"dhcpd_usenvram", "1"}},
     {"leasefile-ro", "dhcp-script=/etc/lease_update.sh"},
     {"dhcp-leasefile"}},
    {"switches_block_lists_and_encrypted_dns",
     {{"dnssec_proxy", "1"},
      {"dnsmasq_rc", "1"},
      {"dnsmasq_no_dns_rebind", "1"},
      {"dnsmasq_add_mac", "1"},
      {"dnsmasq_strict", "1"},
      {"dnsmasq_ms_telemetry", "1"},
      {"dnsmasq_ubnt_telemetry", "1"},
      {"dns_redirectdot", "1"}},
     {"proxy-dnssec", "dhcp-rapid-commit", "stop-dns-rebind", "add-mac", "strict-order",
      "server=/vortex.data.microsoft.com/", "server=/trace.svc.ui.com/",
      "address=/use-application-dns.net/mask.icloud.com/mask-h2.icloud.com/"},
     {}},
    {"relay_does_dhcp_so_no_dhcp_block",
     {{"dhcpfwd_enable", "1"}},
     {"interface="},
     {"dhcp-range", "dhcp-lease-max", "br0"}},
    {"encrypted_dns_keeps_the_lan_served_behind_a_relay",
     {{"dhcpfwd_enable", "1"}, {"dns_crypt", "1"}},
     {"interface=br0"},
     {"dhcp-range"}},
    {"hostile_wins_server_is_left_out",
     {{"wan_wins", "192.0.2.9\ndhcp-script=/bin/sh"}},
     {},
     {"dhcp-option=44", "dhcp-script"},
     "no WINS option"},
    {"wins_server",
     {{"wan_wins", "192.0.2.9"}},
     {"dhcp-option=44,192.0.2.9"},
     {}},
};

// Holds no state: every case builds its own sandbox in the test body, so rows cannot influence one
// another and may run in any order.
class DnsmasqConf : public ::testing::TestWithParam<ConfCase> {};

// Takes each row through the same path: seed the settings, run the service command, read the file
// back, then compare text and log before asking the server's own checker. The text checks use
// EXPECT, so one run reports every missing line of a row.
TEST_P(DnsmasqConf, WritesTheLinesAndTheServerAcceptsThem) {
    const ConfCase &c = GetParam();
    harness::Sandbox sb;
    // Has to be in place before the start, which would otherwise launch a real daemon. The checker
    // at the end is called by its full path, /usr/sbin/dnsmasq.
    sb.shim("dnsmasq");
    sb.seed(with(lan_settings(), c.settings));

    harness::RunResult r = sb.run({"service", "dnsmasq", "start"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A missing file and an empty one both become "" and stop the test at the next assertion.
    // Without that stop, a row's absent fragments would pass trivially, there being no line to
    // find them in.
    std::string conf = sb.read("/tmp/dnsmasq.conf").value_or("");
    ASSERT_FALSE(conf.empty()) << r.err;
    for (const std::string &line : c.lines) EXPECT_TRUE(dns_test::has_line(conf, line)) << line << "\n" << conf;
    // Goes line by line instead of searching the whole text, so a failure shows the very line that
    // carries the fragment.
    for (const std::string &frag : c.absent)
        for (const std::string &line : dns_test::lines_of(conf))
            EXPECT_EQ(line.find(frag), std::string::npos) << "\"" << frag << "\" in line: " << line;
    if (c.logged) {
        EXPECT_TRUE(sb.logged(c.logged)) << c.logged;
    }
    // Needed besides the line checks: a file can hold every expected line and still be refused
    // because of another one.
    dns_test::expect_dnsmasq_accepts(sb);
}

// ValuesIn copies the rows, and the lambda turns each row's name into the test's suffix in place
// of a bare index, so a single case can be picked with a filter such as *wins_server.
INSTANTIATE_TEST_SUITE_P(Cases, DnsmasqConf, ::testing::ValuesIn(CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// Compares the complete file with a stored one, so any added, lost or reordered line for the plain
// LAN shows here, including lines no row of CASES mentions. A deliberate change to the generated
// defaults means updating lan_dnsmasq.conf too.
TEST(DnsmasqConfFile, PlainLanIsWrittenWholeAndTheDaemonStarted) {
    harness::Sandbox sb;
    sb.shim("dnsmasq");
    sb.seed(lan_settings());
    ASSERT_EQ(sb.run({"service", "dnsmasq", "start"}).status, 0);
    EXPECT_EQ(sb.read("/tmp/dnsmasq.conf").value_or(""), dns_test::source_file("tests/services/data/lan_dnsmasq.conf"));
    dns_test::expect_dnsmasq_accepts(sb);
    auto calls = sb.calls("dnsmasq");
    // Fatal on purpose, since calls[0] below would read past the end of an empty list. It also
    // rules out a second launch.
    ASSERT_EQ(calls.size(), 1u);
    // The recorded call holds the arguments without the program's name.
    EXPECT_EQ(calls[0], (std::vector<std::string>{"-u", "root", "-g", "root", "-C", "/tmp/dnsmasq.conf"}));
    EXPECT_TRUE(sb.exists("/tmp/resolv.dnsmasq"));
}

// Position matters here, where the cache-size row of CASES only looks at presence. The options
// must close the file in the order given, with no further generated line after them.
TEST(DnsmasqConfFile, UserOptionsComeLastAsGiven) {
    harness::Sandbox sb;
    sb.shim("dnsmasq");
    sb.seed(with(lan_settings(), {{"dnsmasq_options", "log-queries\nlocal-ttl=60\n"}}));
    ASSERT_EQ(sb.run({"service", "dnsmasq", "start"}).status, 0);
    std::string conf = sb.read("/tmp/dnsmasq.conf").value_or("");
    // Starts with the last generated line, which pins the user's text directly behind it. The tail
    // is 20 + 12 + 13 = 45 characters.
    std::string tail = "dns-forward-max=150\nlog-queries\nlocal-ttl=60\n";
    // Guards the subtraction below: sizes are unsigned, so a file shorter than the tail would wrap
    // to a huge offset and substr would throw.
    ASSERT_GE(conf.size(), tail.size());
    EXPECT_EQ(conf.substr(conf.size() - tail.size()), tail) << conf;
    dns_test::expect_dnsmasq_accepts(sb);
}

// lan_settings() has lan_proto "dhcp", and that outweighs dnsmasq_enable "0": the start writes the
// setting back to "1" and launches the daemon.
TEST(DnsmasqConfFile, DhcpLanSwitchesTheServerOn) {
    harness::Sandbox sb;
    sb.shim("dnsmasq");
    sb.seed(with(lan_settings(), {{"dnsmasq_enable", "0"}}));
    ASSERT_EQ(sb.run({"service", "dnsmasq", "start"}).status, 0);
    EXPECT_EQ(sb.setting("dnsmasq_enable"), "1");
    EXPECT_EQ(sb.calls("dnsmasq").size(), 1u);
}

// Both settings are needed. With lan_proto left at "dhcp" the start would switch the server on
// again, as the test above shows.
TEST(DnsmasqConfFile, DisabledServerWritesNothingAndStartsNothing) {
    harness::Sandbox sb;
    sb.shim("dnsmasq");
    sb.seed(with(lan_settings(), {{"dnsmasq_enable", "0"}, {"lan_proto", "static"}}));
    ASSERT_EQ(sb.run({"service", "dnsmasq", "start"}).status, 0);
    EXPECT_FALSE(sb.exists("/tmp/dnsmasq.conf"));
    EXPECT_TRUE(sb.calls("dnsmasq").empty());
}

// A changed static lease drops the dynamic lease remembered for its address;
// an unchanged one keeps it.
TEST(DnsmasqConfFile, ChangedStaticLeasesDropTheRememberedLease) {
    // Runs the same start twice with the same static lease. The first run has nothing earlier to
    // compare with, so the lease counts as changed; by the second it is known.
    harness::Sandbox sb;
    sb.shim("dnsmasq");
    Settings s = with(lan_settings(), {{"static_leasenum", "1"},
                                       {"static_leases", "00:11:22:33:44:55=printer=192.168.1.20=60"},
                                       {"dnsmasq_lease_192.168.1.20", "0 00:11:22:33:44:55 192.168.1.20 printer *"}});
    sb.seed(s);
    ASSERT_EQ(sb.run({"service", "dnsmasq", "start"}).status, 0);
    EXPECT_FALSE(sb.has_setting("dnsmasq_lease_192.168.1.20"));

    // Puts back just the remembered lease that the first start removed. The static lease settings
    // stay as they were, and that is what makes this start an unchanged one.
    sb.seed({{"dnsmasq_lease_192.168.1.20", "0 00:11:22:33:44:55 192.168.1.20 printer *"}});
    ASSERT_EQ(sb.run({"service", "dnsmasq", "start"}).status, 0);
    EXPECT_TRUE(sb.has_setting("dnsmasq_lease_192.168.1.20"));
}

// Nothing is started here, so the resolver file is written by hand and a process named dnsmasq is
// all the stop has to find.
TEST(DnsmasqRows, StopEndsTheDaemonAndDropsItsResolverFile) {
    harness::Sandbox sb;
    sb.write("/tmp/resolv.dnsmasq", "nameserver 192.0.2.53\n");
    pid_t pid = sb.fake_daemon("dnsmasq");
    ASSERT_EQ(sb.run({"service", "dnsmasq", "stop"}).status, 0);
    // Polled, because the process may take a moment to disappear after the command has returned.
    EXPECT_TRUE(harness::Sandbox::wait_until([&] { return !sb.alive(pid); }));
    EXPECT_FALSE(sb.exists("/tmp/resolv.dnsmasq"));
}

// The counterpart of the test above: the same file and the same command, but no process to end.
// Removing the file therefore hangs on a daemon having been found, and the command still reports
// success.
TEST(DnsmasqRows, StopWithoutDaemonKeepsTheResolverFile) {
    harness::Sandbox sb;
    sb.write("/tmp/resolv.dnsmasq", "nameserver 192.0.2.53\n");
    ASSERT_EQ(sb.run({"service", "dnsmasq", "stop"}).status, 0);
    EXPECT_TRUE(sb.exists("/tmp/resolv.dnsmasq"));
}

TEST(DnsmasqRows, ClearResolvStopsTheDaemonAndBlanksTheSystemResolver) {
    harness::Sandbox sb;
    sb.write("/tmp/resolv.conf", "nameserver 192.0.2.53\n");
    pid_t pid = sb.fake_daemon("dnsmasq");
    ASSERT_EQ(sb.run({"service", "dns_clear_resolv", "start"}).status, 0);
    EXPECT_TRUE(harness::Sandbox::wait_until([&] { return !sb.alive(pid); }));
    // The file is blanked to a single space, neither deleted nor left empty. The "(missing)"
    // default keeps a deleted file from passing.
    EXPECT_EQ(sb.read("/tmp/resolv.conf").value_or("(missing)"), " ");
}

// Checks both halves of a restart: the old process is gone and the shim has recorded exactly one
// launch. The fake daemon is not started through the shim's record, so it does not add to the
// count.
TEST(DnsmasqRows, RestartDnsMainRestartsTheDaemon) {
    harness::Sandbox sb;
    sb.shim("dnsmasq");
    sb.seed(lan_settings());
    pid_t old = sb.fake_daemon("dnsmasq");
    harness::RunResult r = sb.run({"service", "restart_dns", "main"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Asked without waiting, so the old daemon has to be gone by the time the command returns.
    EXPECT_FALSE(sb.alive(old));
    EXPECT_EQ(sb.calls("dnsmasq").size(), 1u);
}

}  // namespace
