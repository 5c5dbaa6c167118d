// The DHCPv6 client and server: the files start_dhcp6c and start_dhcp6s
// write, judged by Debian's wide-dhcpv6 daemons, their command lines, the
// DUID files, and the state script fed with what a peer would send.
#include <string>
#include <vector>

#include "tests/wan/ipv6_oracle.h"
#include "tests/wan/wan_test_support.h"
#include "wan/duid.h"

namespace {

using namespace wan_test;
using Args = std::vector<std::string>;

// Starts the DHCPv6 services in sandboxes whose daemons are replaced by shims that record their
// arguments, and compares the files written with exact expected text. Settings come in layers: a
// case's overrides go on top of a prefix delegation base, with the server switches between them
// for server cases. The sandbox tests first build the interfaces and shims, then seed or write
// their input, then run. Client and server files also go to dhcp6_parse for a real daemon's
// verdict, and the last test proves that this verdict can be negative. For the state script,
// settings are read back and the shims' call counts reveal restarts.
Settings pd_settings(Settings over = {}) {
    Settings s = base_settings("dhcp");
    s["ipv6_enable"] = "1";
    s["ipv6_typ"] = "ipv6pd";
    s["ipv6_pf_len"] = "64";
    s["dhcp6c_custom"] = "0";
    for (const auto &[k, v] : over) s[k] = v;
    return s;
}

// A sandbox with the WAN port, a LAN bridge br0 (and br1), the daemons as shims.
void lan_and_wan(const Sandbox &sb) {
    make_wan_port(sb);
    seed_board(sb);
    auto r = sb.sh("for b in br0 br1; do ip link add $b type bridge && ip link set $b up; done");
    // A failed ASSERT leaves this helper only, not the test that called it; the failure is still
    // recorded against that test.
    ASSERT_EQ(r.status, 0) << r.err;
    // sb.calls later returns the argument lists these shims were started with, one entry per
    // start.
    for (const char *name : {"dhcp6c", "dhcp6s", "radvd"}) sb.shim(name);
}

// The interface block is left open here: a case's option lines follow, and the leading "};" of
// pd_block closes it. Only the three parts joined in that order are balanced.
const char *const CLIENT_HEAD =
    "interface wan0 {\n"
    " send ia-pd 0;\n"
    " send rapid-commit;\n"
    " request domain-name-servers;\n"
    " script \"/sbin/dhcp6c-state\";\n";

// The caller gives sla_len as a plain number, so the expected text does not repeat the calculation
// under test: 64 - 56 is 8 for a /56, and a /72 must give 0, not a negative length.
std::string pd_block(int prefix_len, const std::vector<std::string> &ifaces, int sla_len) {
    std::string s = "};\nid-assoc pd 0 {\nprefix ::/" + std::to_string(prefix_len) + " infinity;\n";
    int id = 0;
    // sla-id counts up in list order, so br0 br1 get 0 and 1 and the two interfaces have different
    // subnets.
    for (const std::string &i : ifaces)
        s += " prefix-interface " + i + " {\n  sla-id " + std::to_string(id++) + ";\n  sla-len " +
             std::to_string(sla_len) + ";\n };\n";
    return s + "};\nid-assoc na 0 { };\n";
}

struct ClientCase {
    const char *what;
    Settings over;
    std::string options;  // the lines between the script line and the pd block
    std::string pd;
};

TEST(Dhcp6Client, ConfigurationFollowsTheSettingsAndTheRealClientReadsIt) {
    // Text options carry a two-byte length before their bytes: "abc" ends in 00:03:61:62:63 and
    // "Z" is 00:01:5A. Hex options are split into pairs with their letter case kept. In the
    // hostile list, "br1\nscript" has to count as one bad entry; if the newline separated entries,
    // br1 would get a block of its own and the text would differ.
    const ClientCase cases[] = {
        {"a /56 for two LAN interfaces", {{"dhcp6c_custom", ""}, {"dnsipv6_interfaces", "br0 br1"}, {"ipv6_pf_len", "56"}},
         "", pd_block(56, {"br0", "br1"}, 8)},
        {"a /64 for br0", {}, "", pd_block(64, {"br0"}, 0)},
        {"a /72 leaves no bits for the interfaces", {{"ipv6_pf_len", "72"}}, "", pd_block(72, {"br0"}, 0)},
        {"the options of an authenticated WAN",
         {{"wan_proto", "dhcp_auth"}, {"dhcp6c_authentication", "0a1B2c"}, {"dhcp6c_clientid", "0001"},
          {"dhcp6c_vendorclass", "abc"}, {"dhcp6c_userclass", "Z"}},
         "send raw-option 6 00:0b:00:11:00:17:00:18;\n"
         "send raw-option 11 0a:1B:2c;\n"
         "send raw-option 1 00:01;\n"
         "send raw-option 16 00:00:04:0e:00:03:61:62:63;\n"
         "send raw-option 15 00:01:5A;\n",
         pd_block(64, {"br0"}, 0)},
        // An odd count or a non-hex digit leaves the option out; an interface
        // list entry that is no name adds no block (nor a statement).
        {"hostile values",
         {{"dhcp6c_custom", ""}, {"dhcp6c_authentication", "abc"}, {"dhcp6c_clientid", "00;};script \"/x\""},
          {"dnsipv6_interfaces", "br0 br1;}; br1\nscript"}},
         "", pd_block(64, {"br0"}, 0)},
    };
    for (const ClientCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A new sandbox per case keeps overrides from reaching the next one and lets the call list
        // below hold exactly one start.
        Sandbox sb;
        lan_and_wan(sb);
        sb.seed(pd_settings(c.over));
        auto r = sb.run({"service", "dhcp6c", "start"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(sb.read("/tmp/dhcp6c.conf").value_or("(none)"), CLIENT_HEAD + c.options + c.pd);
        EXPECT_EQ(sb.calls("dhcp6c"), (std::vector<Args>{{"-c", "/tmp/dhcp6c.conf", "-T", "LL", "wan0"}}));
        // The shim only recorded the start, so the written file still needs a parser's judgement.
        Dhcp6Verdict v = dhcp6_parse(sb, "dhcp6c", "/tmp/dhcp6c.conf", "wan0");
        EXPECT_TRUE(v.parsed) << v.messages;
        // The client uses the router's DUID: link-layer, from the board's address.
        EXPECT_NE(v.messages.find("DUID from /var/lib/dhcpv6/dhcp6c_duid: 00:03:00:01:02:00:00:00:10:00"),
                  std::string::npos)
            << v.messages;
    }
}

TEST(Dhcp6Client, StartClearsWhatWasLearnedAndHonoursItsSwitches) {
    Sandbox sb;
    lan_and_wan(sb);
    // The learned values are seeded first so that their removal by the start can be seen.
    sb.seed(pd_settings({{"ipv6_prefix", "2001:db8::"}, {"ipv6_rtr_addr", "2001:db8::1"}, {"ipv6_get_dns", "2001:db8::53"},
                         {"dhcp6c_norelease", "1"}}));
    ASSERT_EQ(sb.run({"service", "dhcp6c", "start"}).status, 0);
    // dhcp6c_norelease adds -n in front of the usual arguments.
    EXPECT_EQ(sb.calls("dhcp6c"), (std::vector<Args>{{"-n", "-c", "/tmp/dhcp6c.conf", "-T", "LL", "wan0"}}));
    for (const char *key : {"ipv6_prefix", "ipv6_rtr_addr", "ipv6_get_dns"}) EXPECT_FALSE(sb.has_setting(key)) << key;

    // The user's own file, as given; no IPv6 prefix delegation: no client.
    sb.seed({{"dhcp6c_custom", "1"}, {"dhcp6c_conf", "interface wan0 { };\n"}});
    ASSERT_EQ(sb.run({"service", "dhcp6c", "start"}).status, 0);
    EXPECT_EQ(sb.read("/tmp/dhcp6c.conf").value_or(""), "interface wan0 { };\n");
    sb.seed({{"ipv6_typ", "ipv6native"}});
    ASSERT_EQ(sb.run({"service", "dhcp6c", "start"}).status, 0);
    // The calls add up over the test: two starts so far, and the third command succeeds without
    // adding one.
    EXPECT_EQ(sb.calls("dhcp6c").size(), 2u);
}

// The file is a two-byte length followed by the DUID: type 3 (link-layer), hardware type 1
// (Ethernet) and the six address bytes, 2 + 2 + 6 = 10.
TEST(Dhcp6Duid, FileLayout) {
    std::optional<std::string> bytes = wan::duid_file_bytes("02:00:5e:10:00:0a");
    ASSERT_TRUE(bytes);
    // The length is copied from memory, so the expected bytes follow the byte order of the machine
    // running the test.
    const uint16_t len = 10;
    std::string expected(reinterpret_cast<const char *>(&len), 2);
    // The explicit count is needed because the first byte is zero, and a plain C string would end
    // there.
    expected += std::string("\x00\x03\x00\x01\x02\x00\x5e\x10\x00\x0a", 10);
    EXPECT_EQ(*bytes, expected);
    // Five octets or an empty string yield no value instead of a shorter DUID.
    EXPECT_FALSE(wan::duid_file_bytes("02:00:5e:10:00"));
    EXPECT_FALSE(wan::duid_file_bytes(""));
}

TEST(Dhcp6Duid, FileIsReplacedOrRemoved) {
    Sandbox sb;
    lan_and_wan(sb);
    // Old content of another size shows that the file is rewritten: a fresh one has 2 length bytes
    // and 10 DUID bytes, 12 in all.
    sb.write("/var/dhcp6s_duid", "stale");
    sb.seed(pd_settings({{"dhcp6s_enable", "1"}, {"lan_hwaddr", "02:00:00:00:10:00"}, {"dnsmasq_enable", "1"}}));
    ASSERT_EQ(sb.run({"service", "dhcp6s", "start"}).status, 0);
    EXPECT_EQ(sb.read("/var/dhcp6s_duid").value_or("").size(), 12u);
    sb.seed({{"lan_hwaddr", "not a MAC"}});
    // A bad address does not fail the start, but the DUID written just before must not survive it.
    ASSERT_EQ(sb.run({"service", "dhcp6s", "start"}).status, 0);
    EXPECT_FALSE(sb.exists("/var/dhcp6s_duid")) << "a DUID from no address";
}

// The case's values are applied last, so they win over both the server switches and the base.
Settings server_settings(Settings over = {}) {
    Settings s = pd_settings({{"dhcp6s_enable", "1"}, {"lan_hwaddr", "02:00:00:00:10:00"}});
    for (const auto &[k, v] : over) s[k] = v;
    return s;
}

struct ServerCase {
    const char *what;
    Settings over;
    std::string expected;
};

TEST(Dhcp6Server, ConfigurationFollowsTheSettingsAndTheRealServerReadsIt) {
    // With dnsmasq on, clients are given the router's own br0 address. With it off, they get the
    // upstream servers from wan_dns and then ipv6_get_dns, less the IPv4 entry 192.0.2.53. The
    // pool runs from ::1000 to ::ffff under the prefix. In the last case the pool is left out
    // although dhcp6s_seq_ips is 1, because the prefix is no address.
    const ServerCase cases[] = {
        {"the router's DNS server, the domain, plain rapid commit",
         {{"dnsmasq_enable", "1"}, {"ipv6_get_domain", "isp.example"}},
         "option refreshtime 900;\n"
         "option domain-name-servers 2001:db8:1::1;\n"
         "option domain-name \"isp.example\";\n"
         "\ninterface br0 {\n\tallow rapid-commit;\n};\n"},
        {"upstream servers (IPv6 ones), an address pool and host blocks",
         {{"dnsmasq_enable", "0"}, {"wan_dns", "192.0.2.53 2001:db8:53::1"}, {"ipv6_get_dns", "2001:db8:53::2"},
          {"dhcp6s_seq_ips", "1"}, {"ipv6_prefix", "2001:db8:1::"},
          {"dhcp6s_hosts", "host pc { duid 00:01:02; address 2001:db8:1::9 infinity; };"}},
         "option refreshtime 900;\n"
         "option domain-name-servers 2001:db8:53::1 2001:db8:53::2;\n"
         "\ninterface br0 {\n\tallow rapid-commit;\n\taddress-pool pool1 30 86400;\n};\n"
         "pool pool1 {\n \t range 2001:db8:1::1000 to 2001:db8:1::ffff;\n};\n"
         "\nhost pc { duid 00:01:02; address 2001:db8:1::9 infinity; };\n"},
        {"a domain and a prefix that would add statements",
         {{"dnsmasq_enable", "1"}, {"ipv6_get_domain", "x\"; option bogus \"y"}, {"dhcp6s_seq_ips", "1"},
          {"ipv6_prefix", "2001:db8:1::;}; pool p {"}},
         "option refreshtime 900;\n"
         "option domain-name-servers 2001:db8:1::1;\n"
         "\ninterface br0 {\n\tallow rapid-commit;\n};\n"},
    };
    for (const ServerCase &c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox sb;
        lan_and_wan(sb);
        // The address must be there before the start, since the first and last cases expect it in
        // the file. nodad skips duplicate address detection, which would leave it tentative for a
        // while.
        ASSERT_EQ(sb.sh("ip -6 addr add 2001:db8:1::1/64 dev br0 nodad").status, 0);
        sb.seed(server_settings(c.over));
        auto r = sb.run({"service", "dhcp6s", "start"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(sb.read("/tmp/dhcp6s.conf").value_or("(none)"), c.expected);
        EXPECT_EQ(sb.calls("dhcp6s"), (std::vector<Args>{{"-c", "/tmp/dhcp6s.conf", "br0"}}));
        Dhcp6Verdict v = dhcp6_parse(sb, "dhcp6s", "/tmp/dhcp6s.conf", "br0");
        EXPECT_TRUE(v.parsed) << v.messages;
    }
}

// What the client's state script gets: the router address on br0 and the
// peer's values in the environment.
std::map<std::string, std::string> peer_env(std::map<std::string, std::string> over = {}) {
    // Overrides replace single keys, so a run that changes the DNS list still sends the same SIP
    // name.
    std::map<std::string, std::string> env = {{"new_domain_name_servers", "2001:db8:53::1 2001:db8:53::2"},
                                              {"new_domain_name", "isp.example"},
                                              {"new_sip_name", "sip.isp.example"},
                                              {"new_sip_servers", "2001:db8:5::1"}};
    for (const auto &[k, v] : over) env[k] = v;
    return env;
}

// The three runs share one sandbox and their order matters: the first stores and starts, the
// second repeats it, the third changes values. The call counts add up across them.
TEST(Dhcp6State, StoresPrefixAndPeerValuesAndRestartsOnlyOnChange) {
    Sandbox sb;
    lan_and_wan(sb);
    ASSERT_EQ(sb.sh("ip -6 addr add 2001:db8:1:2::1/64 dev br0 nodad").status, 0);
    sb.seed(pd_settings({{"ipv6_pf_len", "48"}, {"radvd_enable", "1"}, {"dhcp6s_enable", "1"},
                         {"dnsmasq_enable", "1"}}));
    auto r = sb.run({"service", "dhcp6c_state", "main"}, peer_env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sb.setting("ipv6_rtr_addr"), "2001:db8:1:2::1");
    // 48 bits cover the first three groups of 2001:db8:1:2::1, so the fourth group, 2, is cleared
    // along with the host part.
    EXPECT_EQ(sb.setting("ipv6_prefix"), "2001:db8:1::");
    EXPECT_EQ(sb.setting("ipv6_get_dns"), "2001:db8:53::1 2001:db8:53::2");
    EXPECT_EQ(sb.setting("ipv6_get_domain"), "isp.example");
    EXPECT_EQ(sb.setting("ipv6_get_sip_name"), "sip.isp.example");
    EXPECT_EQ(sb.setting("ipv6_get_sip_servers"), "2001:db8:5::1");
    EXPECT_NE(sb.read("/tmp/resolv.dnsmasq").value_or("").find("nameserver 2001:db8:53::2\n"), std::string::npos);
    EXPECT_EQ(sb.calls("radvd").size(), 1u);
    EXPECT_EQ(sb.calls("dhcp6s").size(), 1u);

    // The same values again: nothing restarted.
    ASSERT_EQ(sb.run({"service", "dhcp6c_state", "main"}, peer_env()).status, 0);
    // Still 1 in total, the start from the first run.
    EXPECT_EQ(sb.calls("radvd").size(), 1u);
    EXPECT_EQ(sb.calls("dhcp6s").size(), 1u);

    // Values that are no addresses or names never reach a setting or a file.
    ASSERT_EQ(sb.run({"service", "dhcp6c_state", "main"},
                     peer_env({{"new_domain_name_servers", "2001:db8:53::1 10.0.0.1;reboot"},
                               {"new_domain_name", "isp.example\";\n}; bogus\" lan.example"},
                               {"new_sip_servers", "$(reboot)"}}))
                  .status,
              0);
    EXPECT_EQ(sb.setting("ipv6_get_dns"), "2001:db8:53::1");
    EXPECT_EQ(sb.setting("ipv6_get_domain"), "lan.example") << "each entry on its own";
    // With no valid entry left the result is empty; the address stored by the first run is not
    // kept.
    EXPECT_EQ(sb.setting("ipv6_get_sip_servers"), "");
    EXPECT_EQ(sb.read("/tmp/dhcp6s.conf").value_or("").find("bogus"), std::string::npos);
    EXPECT_TRUE(sb.logged("dhcp6c: new_domain_name_servers: dropped 1 entries")) << joined_log(sb);
    EXPECT_EQ(sb.calls("radvd").size(), 2u) << "the DNS list changed";
}

}  // namespace

namespace {

// The verdicts have teeth: what the daemons cannot parse is reported.
TEST(Dhcp6Oracle, RejectsWhatTheDaemonsCannotParse) {
    Sandbox sb;
    lan_and_wan(sb);
    // A single unknown statement inside an otherwise ordinary block must be enough for a
    // rejection.
    sb.write("/tmp/bad-client.conf", "interface wan0 {\n send ia-pd 0;\n bogus;\n};\n");
    sb.write("/tmp/bad-server.conf", "option domain-name-servers 192.0.2.53;\ninterface br0 {\n};\n");
    EXPECT_FALSE(dhcp6_parse(sb, "dhcp6c", "/tmp/bad-client.conf", "wan0").parsed);
    EXPECT_FALSE(dhcp6_parse(sb, "dhcp6s", "/tmp/bad-server.conf", "br0").parsed);
}

}  // namespace
