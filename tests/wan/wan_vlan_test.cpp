// The VLANs of WAN bring-up: the VDSL Internet (7) and IPTV (8) VLANs under
// PPPoE, the removal of leftover ones, and the priority rules on a VLAN WAN.
// This kernel has no 802.1Q: vconfig is a recording shim, an existing VLAN
// is a veth of that name, and a VLAN WAN is a veth whose sysfs device type
// says "vlan" (a file bound over its uevent).
#include <string>
#include <vector>

#include "tests/wan/wan_test_support.h"

namespace {

using namespace wan_test;
using Args = std::vector<std::string>;
using Calls = std::vector<Args>;

const Calls NAME_TYPE = {{"set_name_type", "DEV_PLUS_VID"}};

Calls concat(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ifconfig calls for the VLAN names only (start_wan runs it for its port too).
Calls vlan_ifconfig_calls(const Sandbox &sb) {
    Calls found;
    for (const Args &c : sb.calls("ifconfig"))
        if (!c.empty() && c[0].find(".000") != std::string::npos) found.push_back(c);
    return found;
}

struct VdslCase {
    const char *what;
    const char *wan_ifname;
    Settings settings;
    std::vector<std::string> existing;  // interfaces there before the start
    Calls vconfig;
    Calls ifconfig;          // of the VLANs
    const char *nic;         // the PPPoE interface
    const char *tvnicfrom;   // "" when removed
};

const VdslCase VDSL_CASES[] = {
    {"VDSL with IPTV: both VLANs on eth0 for a switch VLAN WAN", "vlan2",
     {{"wan_vdsl", "1"}, {"dtag_vlan8", "1"}, {"dtag_bng", "0"}},
     {},
     concat({NAME_TYPE, {{"add", "eth0", "8"}}, NAME_TYPE, {{"add", "eth0", "7"}}}),
     {{"eth0.0008", "up"}, {"eth0.0007", "up"}},
     "eth0.0007",
     "eth0.0008"},
    {"VDSL with IPTV, VLANs already there: none made", "vlan2",
     {{"wan_vdsl", "1"}, {"dtag_vlan8", "1"}, {"dtag_bng", "0"}},
     {"eth0.0007", "eth0.0008"},
     {},
     {},
     "eth0.0007",
     "eth0.0008"},
    {"VDSL on a broadband network gateway: Internet VLAN only", "wan0",
     {{"wan_vdsl", "1"}, {"dtag_vlan8", "1"}, {"dtag_bng", "1"}},
     {},
     concat({NAME_TYPE, {{"add", "wan0", "7"}}}),
     {{"wan0.0007", "up"}},
     "wan0.0007",
     ""},
    {"no VDSL on eth0: leftovers removed 7 first", "vlan2",
     {{"wan_vdsl", "0"}},
     {"eth0.0007", "eth0.0008"},
     {{"rem", "eth0.0007"}, {"rem", "eth0.0008"}},
     {},
     "vlan2",
     ""},
    {"no VDSL on another port: leftovers removed 8 first, only those there", "wan0",
     {{"wan_vdsl", "0"}},
     {"wan0.0008"},
     {{"rem", "wan0.0008"}},
     {},
     "wan0",
     ""},
};

TEST(WanVlans, VdslVlansUnderPppoe) {
    for (const VdslCase &c : VDSL_CASES) {
        SCOPED_TRACE(c.what);
        Sandbox sb;
        make_wan_port(sb, c.wan_ifname, "isp0");
        for (const std::string &name : c.existing)
            ASSERT_EQ(sb.sh("ip link add " + name + " type veth peer name p" + name.substr(name.size() - 1)).status,
                      0);
        seed_board(sb);
        for (const char *name : {"vconfig", "pppd", "udhcpc", "redial"}) sb.shim(name);
        sb.shim("ifconfig", {.run_real = true});
        Settings s = base_settings("pppoe", c.wan_ifname);
        for (const auto &[k, v] : c.settings) s[k] = v;
        sb.seed(s);
        auto r = sb.run({"service", "wan_boot", "start"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(sb.calls("vconfig"), c.vconfig);
        EXPECT_EQ(vlan_ifconfig_calls(sb), c.ifconfig);
        std::string options = sb.read("/tmp/ppp/options.pppoe").value_or("");
        EXPECT_NE(options.find(std::string("\nnic-") + c.nic + "\n"), std::string::npos) << options;
        EXPECT_EQ(sb.setting("tvnicfrom"), c.tvnicfrom);
        bool iptv = *c.tvnicfrom != '\0';
        EXPECT_EQ(sb.exists("/tmp/dhcpc_tv"), iptv);
        if (iptv) {
            EXPECT_EQ(sb.run({"readlink", "/tmp/dhcpc_tv"}).out, "/sbin/rc\n");
            ASSERT_TRUE(Sandbox::wait_until([&] { return !sb.calls("udhcpc").empty(); })) << joined_log(sb);
            EXPECT_EQ(sb.calls("udhcpc"), (Calls{{"-i", c.tvnicfrom, "-p", "/var/run/udhcpc_tv.pid", "-s",
                                                  "/tmp/dhcpc_tv", "-O", "routes", "-O", "msstaticroutes", "-O",
                                                  "staticroutes"}}))
                << "the IPTV client sends no host name, vendor class or requested address";
        }
        EXPECT_EQ(sb.calls("pppd"), (Calls{{"file", "/tmp/ppp/options.pppoe"}}));
    }
}

// The lines of the table's dump that mention mark 0x100000 (the priority rules).
std::vector<std::string> priority_rules(const Sandbox &sb, const char *save) {
    std::vector<std::string> found;
    std::string text = out(sb, std::string(save) + " -t mangle");
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (line.find("0x100000") != std::string::npos || line.find("--dport 547") != std::string::npos)
            found.push_back(line);
    }
    return found;
}

// The IPTV VLAN's DHCP client: the firewall's own priority rules are for the
// WAN face (ppp0 here, no VLAN), so every rule seen is the client start's.
class VlanPriority : public ::testing::Test {
protected:
    void SetUp() override {
        make_wan_port(sb);
        for (const char *name : {"wan0.0007", "wan0.0008"})
            ASSERT_EQ(sb.sh(std::string("ip link add ") + name + " type veth").status, 0);
        seed_board(sb);
        for (const char *name : {"vconfig", "udhcpc", "pppd", "redial"}) sb.shim(name);
        Settings s = base_settings("pppoe");
        for (auto [k, v] : Settings{{"wan_vdsl", "1"}, {"dtag_vlan8", "1"}, {"dtag_bng", "0"},
                                    {"wan_priority", "1"}, {"ipv6_enable", "1"}})
            s[k] = v;
        sb.seed(s);
    }
    void make_iptv_a_vlan() {
        ASSERT_EQ(sb.sh("printf 'DEVTYPE=vlan\\nINTERFACE=wan0.0008\\n' > /tmp/vlan.uevent && "
                        "mount --bind /tmp/vlan.uevent /sys/class/net/wan0.0008/uevent")
                      .status,
                  0);
    }
    void start() {
        auto r = sb.run({"service", "wan_boot", "start"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    Sandbox sb;
};

TEST_F(VlanPriority, VlanClientGetsEgressMapAndClassRulesOnce) {
    make_iptv_a_vlan();
    start();
    start();  // each rule is replaced, not added again
    const Calls egress = {{"set_egress_map", "wan0.0008", "0", "6"}, {"set_egress_map", "wan0.0008", "1", "0"}};
    EXPECT_EQ(sb.calls("vconfig"), concat({egress, egress}));
    const std::vector<std::string> v4 = {
        "-A PREROUTING -i wan0.0008 -j MARK --set-xmark 0x100000/0xffffffff",
        "-A POSTROUTING -o wan0.0008 -j MARK --set-xmark 0x100000/0xffffffff",
        "-A POSTROUTING -m mark --mark 0x100000 -j CLASSIFY --set-class 0000:0001",
    };
    EXPECT_EQ(priority_rules(sb, "iptables-save"), v4);
    std::vector<std::string> v6 = v4;
    v6.push_back("-A POSTROUTING -o wan0.0008 -p udp -m udp --dport 547 -j CLASSIFY --set-class 0000:0000");
    EXPECT_EQ(priority_rules(sb, "ip6tables-save"), v6);
}

TEST_F(VlanPriority, PlainInterfaceGetsNoPriorityRules) {
    start();
    EXPECT_TRUE(sb.calls("vconfig").empty());
    EXPECT_TRUE(priority_rules(sb, "iptables-save").empty());
    EXPECT_TRUE(priority_rules(sb, "ip6tables-save").empty());
}

}  // namespace
