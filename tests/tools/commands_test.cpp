// The utility commands as scripts call them: each by its own name (the
// program's command link) and as `service NAME main ARGS`, its standard
// output, standard error and exit status for good and bad arguments.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"

namespace {

// Checks command line tools by running them in a sandbox and comparing their output and exit
// status exactly. Each row of CASES becomes a test of its own: its settings are seeded, then its
// arguments run twice, directly and through the service program, with the same answer expected.
// The rows share one sandbox from suite setup to teardown, so settings seeded by one row can still
// be there for a later one, and a row must name the settings its answer depends on. The last test
// uses its own sandbox and a recording script in place of the modem script.
const std::string IPFMT_USAGE =
    "ipfmt <print option> <addr> <netmask>\nipfmt <print option> <addr/cidr>\n\nprint options:\n"
    "        b  : broadcast\n        n  : network\n        c  : cidr\n        N  : netmask\n\n";

const std::string NFMARK_USAGE =
    "usage: get_nfmark <service> <mark>\n\n\tservices: FORWARD\n\t\t  HOTSPOT\n\t\t  QOS\n\n\teg: get_nfmark QOS 10\n";

// Both streams are compared whole, so a final newline counts: ipfmt ends its answer with one,
// while getmask prints a bare "20".
struct CommandCase {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores, as gtest demands.
    const char *name;
    std::vector<std::string> argv;  // the command name first
    // An empty map seeds nothing; the command then sees whatever earlier rows left.
    std::map<std::string, std::string> settings;
    std::string out;
    std::string err;
    int status;
};
// gtest finds this by argument-dependent lookup and shows the row's name in messages; without it
// the struct would be printed as raw bytes.
void PrintTo(const CommandCase &c, std::ostream *os) { *os << c.name; }

// The empty pppd_pppifname is set on purpose, since another row stores ppp3 there in the same
// sandbox. CASES copies this map while it is initialised, so the map must be defined above it.
const std::map<std::string, std::string> DHCP_WAN = {
    {"wan_proto", "dhcp"}, {"wan_ifname", "eth1"}, {"pppd_pppifname", ""}, {"wan_ipaddr", "203.0.113.5"}};

const CommandCase CASES[] = {
    // ipfmt
    {"ipfmt_without_arguments_prints_usage", {"ipfmt"}, {}, IPFMT_USAGE + "\n", "", 0},
    {"ipfmt_with_only_an_option_prints_usage", {"ipfmt", "b"}, {}, IPFMT_USAGE + "\n", "", 0},
    {"ipfmt_broadcast_of_address_and_netmask", {"ipfmt", "b", "192.168.1.10", "255.255.255.0"}, {},
     "192.168.1.255\n", "", 0},
    {"ipfmt_reads_only_the_first_letter", {"ipfmt", "network", "192.168.1.10/24"}, {}, "192.168.1.0\n", "", 0},
    {"ipfmt_netmask_of_cidr", {"ipfmt", "N", "10.20.30.40/12"}, {}, "255.240.0.0\n", "", 0},
    {"ipfmt_broadcast_of_cidr", {"ipfmt", "b", "10.20.30.40/12"}, {}, "10.31.255.255\n", "", 0},
    {"ipfmt_cidr_keeps_the_address", {"ipfmt", "c", "192.168.1.10", "255.255.255.0"}, {}, "192.168.1.10/24\n", "",
     0},
    {"ipfmt_ignores_arguments_after_the_netmask", {"ipfmt", "c", "10.0.0.1", "255.255.0.0", "x"}, {},
     "10.0.0.1/16\n", "", 0},
    {"ipfmt_host_and_whole_space", {"ipfmt", "n", "10.1.2.3/0"}, {}, "0.0.0.0\n", "", 0},
    {"ipfmt_host_route", {"ipfmt", "b", "10.1.2.3/32"}, {}, "10.1.2.3\n", "", 0},
    {"ipfmt_unknown_option", {"ipfmt", "x", "10.0.0.1/8"}, {}, "", "invalid option\n" + IPFMT_USAGE, 1},
    {"ipfmt_empty_option", {"ipfmt", "", "10.0.0.1/8"}, {}, "", "invalid option\n" + IPFMT_USAGE, 1},
    {"ipfmt_prefix_too_long", {"ipfmt", "b", "10.0.0.1/33"}, {}, "", "invalid cidr string\n", 1},
    {"ipfmt_address_without_prefix", {"ipfmt", "b", "10.0.0.1"}, {}, "", "invalid cidr string\n", 1},
    {"ipfmt_cidr_with_bad_octet", {"ipfmt", "n", "10.0.0.256/8"}, {}, "", "invalid cidr string\n", 1},
    {"ipfmt_cidr_with_sign", {"ipfmt", "n", "10.0.0.1/+8"}, {}, "", "invalid cidr string\n", 1},
    {"ipfmt_bad_cidr_before_bad_option", {"ipfmt", "x", "10.0.0.1/"}, {}, "", "invalid cidr string\n", 1},
    {"ipfmt_bad_address", {"ipfmt", "b", "10.0.0.x", "255.0.0.0"}, {}, "", "invalid address\n", 1},
    {"ipfmt_bad_netmask", {"ipfmt", "b", "10.0.0.1", "255.255.0.x"}, {}, "", "invalid netmask\n", 1},
    {"ipfmt_netmask_with_gaps", {"ipfmt", "n", "10.0.0.1", "255.0.255.0"}, {}, "", "invalid netmask\n", 1},
    // getmask
    {"getmask_counts_the_one_bits", {"getmask", "255.255.240.0"}, {}, "20", "", 0},
    {"getmask_of_zero", {"getmask", "0.0.0.0"}, {}, "0", "", 0},
    {"getmask_of_no_netmask", {"getmask", "garbage"}, {}, "0", "", 0},
    {"getmask_without_argument", {"getmask"}, {}, "", "getmask <netmask>\n", 1},
    {"getmask_with_two_arguments", {"getmask", "255.0.0.0", "x"}, {}, "", "getmask <netmask>\n", 1},
    // getipmask (the veth pair d0, d1: d0 is 10.9.8.7/20)
    {"getipmask_of_an_interface", {"getipmask", "d0"}, {}, "10.9.8.7/20", "", 0},
    {"getipmask_of_an_interface_without_address", {"getipmask", "d1"}, {}, "", "", 0},
    {"getipmask_of_no_interface", {"getipmask", "nosuch0"}, {}, "", "", 0},
    {"getipmask_without_argument", {"getipmask"}, {}, "", "getipmask <ifname>\n", 1},
    // get_wanface, get_wanip
    {"get_wanface_of_dhcp", {"get_wanface"}, DHCP_WAN, "eth1", "", 0},
    {"get_wanface_of_pppoe_link", {"get_wanface"},
     {{"wan_proto", "pppoe"}, {"wan_ifname", "eth1"}, {"pppd_pppifname", "ppp3"}}, "ppp3", "", 0},
    {"get_wanface_of_pppoe_before_the_link", {"get_wanface"},
     {{"wan_proto", "pppoe"}, {"wan_ifname", "eth1"}, {"pppd_pppifname", ""}}, "ppp0", "", 0},
    {"get_wanip_of_dhcp", {"get_wanip"}, DHCP_WAN, "203.0.113.5", "", 0},
    {"get_wanip_of_disabled_wan", {"get_wanip"}, {{"wan_proto", "disabled"}, {"wan_ipaddr", "203.0.113.5"}},
     "0.0.0.0", "", 0},
    {"get_wanip_of_no_address", {"get_wanip"}, {{"wan_proto", "static"}, {"wan_ipaddr", "1.2.3.4\nx"}},
     "0.0.0.0", "", 0},
    // get_nfmark: the fields of the shared packet mark (platform/qos/qos_marks.h)
    {"get_nfmark_qos_level", {"get_nfmark", "QOS", "10"}, {}, "0xa00/0xfff00\n", "", 0},
    {"get_nfmark_forward", {"get_nfmark", "FORWARD", "1"}, {}, "0x1000000/0xf000000\n", "", 0},
    {"get_nfmark_hotspot", {"get_nfmark", "HOTSPOT", "15"}, {}, "0xf0000000/0xf0000000\n", "", 0},
    {"get_nfmark_number_outside_the_field", {"get_nfmark", "FORWARD", "16"}, {}, "\n", "", 0},
    {"get_nfmark_unknown_service", {"get_nfmark", "NONE", "3"}, {}, "\n", "", 0},
    {"get_nfmark_without_mark", {"get_nfmark", "QOS"}, {}, "", NFMARK_USAGE, 1},
    {"get_nfmark_without_arguments", {"get_nfmark"}, {}, "", NFMARK_USAGE, 1},
    // gpio, argument checks (the pins themselves: GpioCommand below)
    {"gpio_without_arguments", {"gpio"}, {}, "", "gpio <poll | enable | disable> <pin>\n", 1},
    {"gpio_without_pin", {"gpio", "enable"}, {}, "", "gpio <poll | enable | disable> <pin>\n", 1},
    {"gpio_with_a_pin_that_is_no_number", {"gpio", "enable", "5x"}, {}, "",
     "gpio <poll | enable | disable> <pin>\n", 1},
    {"gpio_with_a_negative_pin", {"gpio", "enable", "-5"}, {}, "", "gpio <poll | enable | disable> <pin>\n", 1},
    {"gpio_unknown_command_does_nothing", {"gpio", "toggle", "5"}, {}, "", "", 0},
};

// gtest builds a new fixture object for each row, so the shared sandbox has to be static.
class UtilityCommand : public ::testing::TestWithParam<CommandCase> {
protected:
    // d1 gets no address, which is what the getipmask row with an empty answer relies on.
    static void SetUpTestSuite() {
        sb_ = new harness::Sandbox;
        harness::RunResult r = sb_->sh(
            "ip link add d0 type veth peer name d1 && ip addr add 10.9.8.7/20 dev d0 && "
            "ip link set d0 up");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static void TearDownTestSuite() {
        delete sb_;
        sb_ = nullptr;
    }
    static harness::Sandbox *sb_;
};
harness::Sandbox *UtilityCommand::sb_ = nullptr;

TEST_P(UtilityCommand, PrintsItsAnswerAndStatus) {
    const CommandCase &c = GetParam();
    if (!c.settings.empty()) sb_->seed(c.settings);
    std::vector<std::string> as_row = {"service", c.argv[0], "main"};
    as_row.insert(as_row.end(), c.argv.begin() + 1, c.argv.end());
    for (const std::vector<std::string> &argv : {c.argv, as_row}) {
        harness::RunResult r = sb_->run(argv);
        // EXPECT rather than ASSERT lets the second call form run after the first has failed;
        // argv[0] in the message tells which form it was.
        EXPECT_EQ(r.out, c.out) << argv[0];
        EXPECT_EQ(r.err, c.err) << argv[0];
        EXPECT_EQ(r.status, c.status) << argv[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UtilityCommand, ::testing::ValuesIn(CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// The modem status script gets the control device and the mode word.
TEST(SierraStatus, RunsTheScriptOnTheControlDevice) {
    harness::Sandbox sb;
    // $* joins the arguments with spaces, so the count from $# is what shows where one argument
    // ends and the next begins.
    sb.write("/etc/comgt/sierrastatus.sh", "#!/bin/sh\necho \"[$*] $#\" >> /tmp/sierra.calls\n", 0755);
    // The space and the semicolon are the point: word splitting would raise the count, and a shell
    // reading the value would end the command at the semicolon.
    sb.seed({{"3gcontrol", "/dev/ttyUSB3; reboot"}});
    ASSERT_EQ(sb.run({"service", "check_sierradirectip", "start", "-f"}).status, 0);
    ASSERT_EQ(sb.run({"service", "check_sierrappp", "start", "-f"}).status, 0);
    // The script appends, so the lines follow the order of the two runs. The first has the device
    // and dip, two arguments; the second has the device alone, and even an empty mode word would
    // make its count 2.
    EXPECT_EQ(sb.read("/tmp/sierra.calls").value_or(""), "[/dev/ttyUSB3; reboot dip] 2\n[/dev/ttyUSB3; reboot] 1\n");
}

}  // namespace
