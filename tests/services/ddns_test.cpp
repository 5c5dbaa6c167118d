// Dynamic DNS: "/tmp/ddns/inadyn.conf" checked by the real daemon's
// --check-config, the launch, the cache and settings copies kept across
// starts, and checkwanip. The daemon is a recording shim while it runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/services/dns_sandbox.h"
#include "tests/harness/sandbox.h"

namespace {

using dns_test::Settings;
using dns_test::with;

constexpr const char *PASSWORD = "s3cret-Pw";
constexpr const char *CONF = "/tmp/ddns/inadyn.conf";

// Provider n with an account; keys carry "_n" except for provider 1.
Settings account(int n, const Settings &extra = {}) {
    // For example, account(3) sets ddns_username_3 and ddns_passwd_3, while account(1) sets
    // ddns_username and ddns_passwd.
    std::string sfx = n == 1 ? "" : "_" + std::to_string(n);
    // ddns_enable holds the provider's number and takes no suffix itself. ddns_once at 1 stands
    // for a service that has started before, so the first-start delay is left out. The extra
    // settings are laid over these, so a case can replace any of them.
    return with({{"ddns_enable", std::to_string(n)},
                 {"ddns_username" + sfx, "user"},
                 {"ddns_passwd" + sfx, PASSWORD},
                 {"ddns_hostname" + sfx, "a.example.org"},
                 {"ddns_ssl", "1"},
                 {"ddns_force", "10"},
                 {"ddns_wan_ip", "1"},
                 {"ddns_once", "1"},
                 {"ddns_fixed_passwd", "xebtuloq"},
                 {"VL_BOARD", "Avila"},
                 {"os_version", "1.0"}},
                extra);
}

void expect_inadyn_accepts(const harness::Sandbox &sb) {
    // The real program is called by its full path and not through the shim, so this check does not
    // add to sb.calls("inadyn") and a caller can still count the service's launches.
    harness::RunResult r = sb.run({"/usr/sbin/inadyn", "--check-config", "-f", CONF});
    EXPECT_EQ(r.status, 0) << "inadyn refused the file:\n"
                           << r.out << r.err << "\n--- file:\n"
                           << sb.read(CONF).value_or("(missing)");
}

// The password is in the 0600 file and nowhere the other processes or the
// log could show it.
void expect_password_kept(const harness::Sandbox &sb, const std::string &password) {
    struct stat st {};
    // Leaves only this helper if the file does not exist; the calling test goes on.
    ASSERT_EQ(stat(sb.host_path(CONF).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The search is for a substring, and an empty one is found in any line, so callers must pass a
    // password that is not empty.
    for (const std::string &line : sb.log_lines()) EXPECT_EQ(line.find(password), std::string::npos) << line;
    for (const auto &call : sb.calls("inadyn"))
        for (const std::string &arg : call) EXPECT_EQ(arg.find(password), std::string::npos) << arg;
}

struct ConfCase {
    const char *name;
    Settings settings;
    std::vector<std::string> lines;
    // Fragments searched for anywhere in the file, not whole lines. A short one can hit more than
    // intended: "period = 60" would also match "period = 600".
    std::vector<std::string> absent;
};
// Shows the case by name in failure messages, where GoogleTest would otherwise dump the struct's
// bytes.
void PrintTo(const ConfCase &c, std::ostream *os) { *os << c.name; }


// Some values are derived: ddns_force 10 is in days and gives 10 * 86400 = 864000 seconds, and the
// user agent joins VL_BOARD and os_version. The hostile password is cut at its line break, then
// its quote, dollar sign and backslash are each escaped, so that neither a new directive nor a
// variable gets into the file.
const ConfCase CASES[] = {
    {"provider_1_keys_have_no_suffix",
     account(1),
     {"period = 600", "forced-update = 864000", "user-agent = \"Velmar Avila/1.0 support@velmar.invalid\"",
      "provider default@dyndns.org {", "username = \"user\"", "password = \"s3cret-Pw\"",
      "hostname = {\"a.example.org\"}", "ssl = true",
      "checkip-command = \"/sbin/service checkwanip main\"", "}"},
     {"allow-ipv6", "wildcard"}},
    {"provider_3_keys_have_its_suffix", account(3, {{"ddns_wildcard_3", "1"}}),
     {"provider default@zoneedit.com {", "username = \"user\"", "wildcard = true"}, {}},
    {"provider_7_checks_every_900_seconds", account(7), {"period = 900"}, {"period = 600"}},
    {"two_host_names", account(2, {{"ddns_hostname_2", "a.example.org b.example.org"}}),
     {"hostname = {\"a.example.org\", \"b.example.org\"}"}, {}},
    {"ipv6_for_provider_16_writes_only_the_ipv6_section",
     account(16, {{"ipv6_enable", "1"}, {"ddns_ipv6", "1"}}),
     {"allow-ipv6 = true", "provider ipv6tb@he.net {"}, {"dyndns@he.net"}},
    {"ipv6_section_asks_outside_without_checkwanip",
     account(16, {{"ipv6_enable", "1"}, {"ddns_ipv6", "1"}, {"ddns_wan_ip", "0"}}),
     {"checkip-server = one.one.one.one", "checkip-path = /cdn-cgi/trace"}, {"checkip-command"}},
    {"token_providers_write_only_the_password", account(11), {"password = \"s3cret-Pw\""}, {"username"}},
    {"fixed_password_comes_from_its_setting", account(27),
     {"username = \"user\"", "password = \"xebtuloq\""}, {"s3cret"}},
    {"custom_provider", account(5, {{"ddns_custom_5", "dyn.example.net"}, {"ddns_path_5", "/update?h=%h&ip=%i"}}),
     {"custom namecheap {", "ddns-server = \"dyn.example.net\"", "ddns-path = \"/update?h=%h&ip=%i\""}, {}},
    {"hostile_password_is_escaped_and_cut_at_its_line_break",
     account(1, {{"ddns_passwd", "pa\"ss${HOME}\\\nperiod = 1"}}),
     {"password = \"pa\\\"ss\\${HOME}\\\\\""}, {"period = 1"}},
    {"hostile_host_name_is_skipped",
     account(1, {{"ddns_hostname", "a.example.org b\"}\nprovider=x"}}),
     {"hostname = {\"a.example.org\"}"}, {"provider=x"}},
};

class InadynConf : public ::testing::TestWithParam<ConfCase> {};

TEST_P(InadynConf, WritesTheSectionsAndTheDaemonAcceptsThem) {
    const ConfCase &c = GetParam();
    harness::Sandbox sb;
    sb.shim("inadyn");
    sb.seed(c.settings);
    harness::RunResult r = sb.run({"service", "ddns", "start"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string conf = sb.read(CONF).value_or("");
    // Stops here for a file that is empty or does not exist. Otherwise the checks for absent
    // fragments would pass on an empty text.
    ASSERT_FALSE(conf.empty()) << r.err;
    for (const std::string &line : c.lines) EXPECT_TRUE(dns_test::has_line(conf, line)) << line << "\n" << conf;
    for (const std::string &frag : c.absent) EXPECT_EQ(conf.find(frag), std::string::npos) << frag << "\n" << conf;
    expect_inadyn_accepts(sb);
    // Looks at the key without a suffix only, so a case that sets its own password for another
    // provider would be checked against PASSWORD instead.
    std::string password = c.settings.count("ddns_passwd") ? c.settings.at("ddns_passwd") : PASSWORD;
    // Only the part before the line break can turn up in the log or in an argument, so that part
    // is searched for. Without a line break find() gives npos and substr() returns the whole
    // password.
    expect_password_kept(sb, password.substr(0, password.find('\n')));
    EXPECT_EQ(sb.calls("inadyn").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, InadynConf, ::testing::ValuesIn(CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Ddns, UserNameTheDaemonWouldPassToAShellStartsNothing) {
    harness::Sandbox sb;
    sb.shim("inadyn");
    // The quote would close a quoted shell argument and the semicolon begin a new command. The
    // service must refuse the name before it writes the file, yet still return 0.
    sb.seed(account(1, {{"ddns_username", "u\" ; touch /tmp/owned ; \""}}));
    ASSERT_EQ(sb.run({"service", "ddns", "start"}).status, 0);
    EXPECT_FALSE(sb.exists(CONF));
    EXPECT_TRUE(sb.calls("inadyn").empty());
    EXPECT_TRUE(sb.logged("no update configured"));
}

TEST(Ddns, OutOfRangeProviderStartsNothing) {
    for (const char *n : {"0", "66", "40", "x"}) {
        harness::Sandbox sb;
        sb.shim("inadyn");
        // The account is valid for provider 1, so the number is the sole reason for the refusal.
        // Besides numbers the list has "x", which must not be read as some provider.
        sb.seed(with(account(1), {{"ddns_enable", n}}));
        ASSERT_EQ(sb.run({"service", "ddns", "start"}).status, 0);
        EXPECT_FALSE(sb.exists(CONF)) << n;
        EXPECT_TRUE(sb.calls("inadyn").empty()) << n;
    }
}

TEST(Ddns, FirstStartWaitsThenLaterStartsDoNot) {
    harness::Sandbox sb;
    sb.shim("inadyn");
    // With ddns_once at 0 the service counts as not yet started. The first start sets it to 1,
    // which is what makes the second command line differ.
    sb.seed(account(1, {{"ddns_once", "0"}, {"ddns_loglevel", "info"}}));
    ASSERT_EQ(sb.run({"service", "ddns", "start"}).status, 0);
    ASSERT_EQ(sb.run({"service", "ddns", "start"}).status, 0);
    auto calls = sb.calls("inadyn");
    ASSERT_EQ(calls.size(), 2u);
    std::vector<std::string> common = {"--cache-dir=/tmp/ddns", "-e", "ddns_success", "--exec-mode=compat",
                                       "-f", CONF, "-P", "/var/run/inadyn.pid", "-l", "info"};
    std::vector<std::string> first = common, later = common;
    // "-t 30" makes the daemon wait 30 seconds before its first update. It stands before "-C", and
    // since whole command lines are compared, that order matters.
    first.insert(first.end(), {"-t", "30", "-C"});
    later.push_back("-C");
    EXPECT_EQ(calls[0], first);
    EXPECT_EQ(calls[1], later);
    EXPECT_EQ(sb.setting("ddns_once"), "1");
    EXPECT_TRUE(sb.logged("daemon successfully started"));
}

// The name is made of the provider's name and the host name, here those of account(1). A test that
// uses another provider or host would need another path.
constexpr const char *CACHE = "/tmp/ddns/default@dyndns.org-a.example.org.cache";

// The "_buf" settings are the copies saved at the last successful update. They match account(1)
// exactly, so a start with that account counts as unchanged, and changing a single one of its
// values makes it differ.
Settings remembered(const Settings &s) {
    return with(s, {{"ddns_enable_buf", "1"}, {"ddns_username_buf", "user"}, {"ddns_passwd_buf", PASSWORD},
                    {"ddns_hostname_buf", "a.example.org"}, {"ddns_ssl_buf", "1"}, {"ddns_cache", "198.51.100.7"}});
}

TEST(Ddns, UnchangedConfigurationRestoresTheCache) {
    harness::Sandbox sb;
    sb.shim("inadyn");
    sb.seed(remembered(account(1)));
    ASSERT_EQ(sb.run({"service", "ddns", "start"}).status, 0);
    // No cache file was there before the start, so its content can only come from the ddns_cache
    // setting.
    EXPECT_EQ(sb.read(CACHE).value_or("(missing)"), "198.51.100.7");
    EXPECT_EQ(sb.setting("ddns_cache"), "198.51.100.7");
}

TEST(Ddns, ChangedConfigurationDropsTheCache) {
    harness::Sandbox sb;
    sb.shim("inadyn");
    // The user name is "other" while its saved copy is "user". That one difference has to clear
    // the cache file, the log and the saved address, since the cached address was sent for another
    // account.
    sb.seed(remembered(account(1, {{"ddns_username", "other"}})));
    sb.write(CACHE, "198.51.100.7\n");
    sb.write("/tmp/ddns/ddns.log", "old\n");
    ASSERT_EQ(sb.run({"service", "ddns", "start"}).status, 0);
    EXPECT_FALSE(sb.exists(CACHE));
    EXPECT_FALSE(sb.exists("/tmp/ddns/ddns.log"));
    EXPECT_FALSE(sb.has_setting("ddns_cache"));
}

TEST(Ddns, SuccessSavesTheCacheAndTheSettingsUsed) {
    harness::Sandbox sb;
    sb.seed(account(1, {{"ddns_wildcard", "1"}}));
    // Has a second line, because only the first one, the address, may end up in the setting.
    sb.write(CACHE, "203.0.113.5\nmore\n");
    // Calls the service directly in place of the daemon, which is given the name ddns_success with
    // "-e" and runs it after an update.
    harness::RunResult r = sb.run({"service", "ddns_success", "main"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sb.setting("ddns_cache"), "203.0.113.5");
    EXPECT_EQ(sb.setting("ddns_enable_buf"), "1");
    EXPECT_EQ(sb.setting("ddns_username_buf"), "user");
    EXPECT_EQ(sb.setting("ddns_hostname_buf"), "a.example.org");
    EXPECT_EQ(sb.setting("ddns_wildcard_buf"), "1");
}

TEST(Ddns, StopEndsTheDaemonAndDropsCachesLogAndConfiguration) {
    harness::Sandbox sb;
    sb.seed(with(account(1), {{"ddns_enable", "1"}}));
    sb.write(CACHE, "203.0.113.5\n");
    sb.write("/tmp/ddns/ddns.log", "x\n");
    sb.write(CONF, "period = 600\n", 0600);
    pid_t pid = sb.fake_daemon("inadyn");
    ASSERT_EQ(sb.run({"service", "ddns", "stop"}).status, 0);
    // Checked at once and without polling, so the stop may return only after the daemon has ended.
    EXPECT_FALSE(sb.alive(pid));
    EXPECT_FALSE(sb.exists(CACHE));
    EXPECT_FALSE(sb.exists("/tmp/ddns/ddns.log"));
    EXPECT_TRUE(sb.exists(CONF));  // kept while the service is configured

    // The same stop with the service switched off. The configuration holds the password and has no
    // further use now, so it must go as well.
    sb.seed({{"ddns_enable", "0"}});
    ASSERT_EQ(sb.run({"service", "ddns", "stop"}).status, 0);
    EXPECT_FALSE(sb.exists(CONF));
}

struct WanIpCase {
    const char *name;
    Settings settings;
    // Whether /tmp/ppp/link exists during the run, which is how the service can tell that a PPP
    // connection is up.
    bool ppp_link;
    const char *printed;  // null: nothing to publish (exit status 255)
};
void PrintTo(const WanIpCase &c, std::ostream *os) { *os << c.name; }


// The tunnel cases carry a private wan_ipaddr beside the tunnel's address, so publishing the wrong
// one would show. In ppp_link_down an address is set but the link is not up, so it is out of date
// and must not be printed. The hostile address is refused whole and not shortened to 10.0.0.5.
const WanIpCase WAN_IP_CASES[] = {
    {"dhcp_wan_address", {{"wan_proto", "dhcp"}, {"wan_ipaddr", "198.51.100.7"}}, false, "198.51.100.7\n"},
    {"pptp_publishes_the_tunnel_address",
     {{"wan_proto", "pptp"}, {"wan_ipaddr", "192.168.100.2"}, {"pptp_get_ip", "10.0.0.5"}}, true, "10.0.0.5\n"},
    {"l2tp_publishes_the_tunnel_address",
     {{"wan_proto", "l2tp"}, {"wan_ipaddr", "192.168.100.2"}, {"l2tp_get_ip", "10.0.0.6"}}, true, "10.0.0.6\n"},
    {"ppp_link_down", {{"wan_proto", "pppoe"}, {"wan_ipaddr", "198.51.100.7"}}, false, nullptr},
    {"no_address_yet", {{"wan_proto", "dhcp"}, {"wan_ipaddr", "0.0.0.0"}}, false, nullptr},
    {"wan_disabled", {{"wan_proto", "disabled"}, {"wan_ipaddr", "198.51.100.7"}}, false, nullptr},
    {"hostile_tunnel_address", {{"wan_proto", "pptp"}, {"pptp_get_ip", "10.0.0.5; reboot"}}, true, nullptr},
    // A modem that is a network interface has no PPP link: its address tells.
    {"mobile_modem_as_network_interface",
     {{"wan_proto", "3g"}, {"3gdata", "mbim"}, {"wan_ipaddr", "198.51.100.8"}}, false, "198.51.100.8\n"},
};

class CheckWanIp : public ::testing::TestWithParam<WanIpCase> {};

TEST_P(CheckWanIp, PrintsTheAddressToPublish) {
    const WanIpCase &c = GetParam();
    harness::Sandbox sb;
    sb.seed(c.settings);
    if (c.ppp_link) sb.write("/tmp/ppp/link", "ppp0\n");
    harness::RunResult r = sb.run({"service", "checkwanip", "main"});
    if (c.printed) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.printed);
    } else {
        // The empty output matters as much as the status, since whatever is printed here would be
        // taken for the address to publish.
        EXPECT_EQ(r.status, 255) << r.out;
        EXPECT_EQ(r.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckWanIp, ::testing::ValuesIn(WAN_IP_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// An IPv6 provider gets the WAN face's global IPv6 address; an IPv4 one keeps
// the IPv4 address.
TEST(CheckWanIpV6, Ipv6ProviderGetsTheWanFacesAddress) {
    harness::Sandbox sb;
    // "nodad" skips duplicate address detection. Without it the address would stay tentative for a
    // moment after being added, and the service might not find it usable yet.
    harness::RunResult up = sb.sh(
        "ip link add wan0 type veth peer name wan0p && ip link set wan0 up && "
        "ip -6 addr add 2001:db8::7/64 dev wan0 nodad");
    ASSERT_EQ(up.status, 0) << up.out << up.err;
    sb.seed({{"wan_proto", "dhcp"}, {"wan_ifname", "wan0"}, {"wan_ipaddr", "198.51.100.7"},
             {"ipv6_typ", "ipv6native"}});
    // Both calls run on the same settings and differ only in INADYN_PROVIDER, so the provider's
    // name alone decides between the IPv6 and the IPv4 address.
    harness::RunResult v6 = sb.run({"service", "checkwanip", "main"}, {{"INADYN_PROVIDER", "ipv6tb@he.net"}});
    EXPECT_EQ(v6.status, 0) << v6.err;
    EXPECT_EQ(v6.out, "2001:db8::7\n");
    harness::RunResult v4 = sb.run({"service", "checkwanip", "main"}, {{"INADYN_PROVIDER", "dyndns@he.net"}});
    EXPECT_EQ(v4.out, "198.51.100.7\n");
}

}  // namespace
