// Mobile broadband: the modem is prepared through recorded comgt calls (the
// values in their environment, never on a command line or in a shell), then
// dialled by pppd with the generated options, or, in direct-IP mode, given a
// DHCP client on wwan0. The modem is a fake USB device: a tmpfs over /sys/bus
// holds its vendor and product ids, which the real modem detection reads.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/wan/pppd_oracle.h"
#include "tests/wan/recorded_calls.h"
#include "tests/wan/wan_test_support.h"

namespace {

// The redial daemon is started in the background: its record may come a
// moment after the start returned.
std::vector<std::vector<std::string>> redial_calls(const harness::Sandbox &sb) {
    harness::Sandbox::wait_until([&] { return !sb.calls("redial").empty(); });
    return sb.calls("redial");
}

using namespace wan_test;
using Args = std::vector<std::string>;
using Lines = std::vector<std::string>;

// Modems of the board's table: a PPP modem (control /dev/ttyUSB2, data
// /dev/ttyUSB0), a direct-IP one (control /dev/ttyUSB2) and an "hso" one.
struct Modem {
    const char *vendor, *product;
};
constexpr Modem PPP_MODEM = {"12d1", "1001"};
constexpr Modem DIRECT_IP_MODEM = {"1199", "68c0"};
constexpr Modem HSO_MODEM = {"0af0", "6971"};

const std::vector<std::string> COMGT_ENV = {"COMGTATC",      "COMGTAPN", "COMGTPROF",     "COMGTPIN",
                                            "COMGNMVARIANT", "COMGTNM",  "COMGTUSERNAME", "COMGTPASSWORD"};

const std::string USER = R"(m'bob "q")";
const std::string PASSWORD = "s3cr3t'\"\\\nz";  // quote, double quote, backslash, line break

void plug_modem(const Sandbox &sb, const Modem &m) {
    auto r = sb.sh(std::string("mount -t tmpfs usb /sys/bus && mkdir -p /sys/bus/usb/devices/1-1 && cd "
                               "/sys/bus/usb/devices/1-1 && echo ") +
                   m.vendor + " > idVendor && echo " + m.product + " > idProduct");
    ASSERT_EQ(r.status, 0) << r.err;
}

std::string netmode_line(int mode) {
    return "-d /dev/ttyUSB2 -s /etc/comgt/netmode.comgt | COMGNMVARIANT=1 COMGTNM=" + std::to_string(mode);
}

class Mobile : public ::testing::Test {
protected:
    void SetUp() override {
        make_wan_port(sb);
        seed_board(sb);
        sb.shim("comgt", {.env = COMGT_ENV});
        sb.shim("pppd", {.env = {"COMGTPIN", "COMGTAPN"}});
        for (const char *name : {"udhcpc", "redial", "ping", "reboot"}) sb.shim(name);
    }
    void start(const Modem &m, const Settings &over) {
        plug_modem(sb, m);
        Settings s = base_settings("3g");
        s["usb_enable"] = "0";
        for (const auto &[k, v] : over) s[k] = v;
        sb.seed(s);
        again();
    }
    void again() {
        auto r = sb.run({"service", "wan_boot", "start"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("s3cr3t"), std::string::npos) << "password on standard error: " << r.err;
        EXPECT_EQ(joined_log(sb).find("s3cr3t"), std::string::npos) << "password in the log";
        EXPECT_TRUE(sb.calls("reboot").empty()) << "a value reached a shell";
    }
    Lines comgt() { return call_lines(sb, "comgt", COMGT_ENV.size()); }
    Sandbox sb;
};

TEST_F(Mobile, DialUpModemIsPreparedAndDialledByPppd) {
    start(PPP_MODEM, {{"wan_roaming", "1"}, {"wan_apn", "internet.example"}, {"wan_pin", "1234"},
                      {"wan_conmode", "0"}, {"wan_dial", "1"}, {"ppp_username", USER}, {"ppp_passwd", PASSWORD},
                      {"mtu_enable", "1"}, {"wan_mtu", "1400"}});
    EXPECT_EQ(comgt(), (Lines{"-s -d /dev/ttyUSB2 /etc/comgt/atcommand.comgt | COMGTATC=AT^SYSCONFIG=16,3,1,4",
                              "-s -d /dev/ttyUSB2 APN | COMGTAPN=internet.example",
                              "-s -d /dev/ttyUSB2 PIN | COMGTPIN=1234", netmode_line(4),
                              "-d /dev/ttyUSB2 -s /etc/comgt/cgatt.comgt |", netmode_line(0)}));
    EXPECT_TRUE(sb.exists("/tmp/comgt-netmode.out"));
    EXPECT_EQ(sb.setting("usb_enable"), "1");
    EXPECT_EQ(sb.setting("3gcontrol"), "/dev/ttyUSB2");
    EXPECT_EQ(sb.setting("3gdata"), "/dev/ttyUSB0");

    EXPECT_EQ(sb.read("/tmp/ppp/options.pppoe").value_or(""),
              "chap-secrets /tmp/ppp/chap-secrets\npap-secrets /tmp/ppp/pap-secrets\ndefaultroute\nusepeerdns\n"
              "noipdefault\nnoauth\nipcp-max-failure 30\nmtu 1400\nmru 1400\ncrtscts\n460800\n"
              "connect \"COMGTDIAL='ATD*99#' /usr/sbin/comgt -s -d /dev/ttyUSB0 /etc/comgt/dial.comgt "
              ">/tmp/comgt.out 2>&1\"\n"
              R"(user 'm\'bob \"q\"')" "\n"
              R"(password 's3cr3t\'\"\\\012z')" "\n"
              "/dev/ttyUSB0\n");
    for (const char *path : {"/tmp/ppp/options.pppoe", "/tmp/ppp/chap-secrets", "/tmp/ppp/pap-secrets"})
        EXPECT_EQ(out(sb, std::string("stat -c %a ") + path), "600\n") << path;
    EXPECT_EQ(sb.read("/tmp/ppp/chap-secrets").value_or(""), R"("m\'bob \"q\"" * "s3cr3t\'\"\\\012z" *)" "\n");
    EXPECT_EQ(sb.read("/tmp/ppp/pap-secrets"), sb.read("/tmp/ppp/chap-secrets"));
    // The modem's variables stay with comgt: pppd's connect script sees none.
    EXPECT_EQ(sb.calls("pppd"), (std::vector<Args>{{"file", "/tmp/ppp/options.pppoe", "COMGTPIN", "COMGTAPN"}}));
    EXPECT_EQ(redial_calls(sb), std::vector<Args>{{"30"}});
    EXPECT_EQ(sb.run({"readlink", "/tmp/ppp/ip-up"}).out, "/sbin/rc\n");

    // pppd reads the file as written: the data port is a character device here.
    ASSERT_EQ(sb.sh("touch /dev/ttyUSB0 && mount --bind /dev/null /dev/ttyUSB0").status, 0);
    auto r = pppd_dryrun(sb, "/tmp/ppp/options.pppoe");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("user m'bob \\\"q\\\"\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n/dev/ttyUSB0\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("connect COMGTDIAL='ATD*99#' /usr/sbin/comgt -s -d /dev/ttyUSB0 "), std::string::npos)
        << r.out;
}

TEST_F(Mobile, DialStringChoosesTheConnectLineAndTheApnCommand) {
    struct Case {
        const char *wan_dial, *dial;
        bool apn_sent;
    };
    const Case cases[] = {{"2", "ATDT#777", false}, {"5", "ATD*99***4#", true}, {"-1", "*99***1#", true},
                          {"x", "*99***1#", true}};
    for (const Case &c : cases) {
        Sandbox fresh;
        make_wan_port(fresh);
        fresh.shim("comgt", {.env = COMGT_ENV});
        for (const char *name : {"pppd", "redial"}) fresh.shim(name);
        plug_modem(fresh, PPP_MODEM);
        Settings s = base_settings("3g");
        // Only a user name: no secrets files and no secrets lines, but the user line.
        for (auto [k, v] : Settings{{"wan_dial", c.wan_dial}, {"wan_apn", "apn"}, {"ppp_username", "bob"}}) s[k] = v;
        fresh.seed(s);
        ASSERT_EQ(fresh.run({"service", "wan_boot", "start"}).status, 0);
        std::string options = fresh.read("/tmp/ppp/options.pppoe").value_or("");
        EXPECT_NE(options.find(std::string("connect \"COMGTDIAL='") + c.dial + "' "), std::string::npos)
            << c.wan_dial << ":\n" << options;
        EXPECT_EQ(options.rfind("defaultroute\n", 0), 0u) << options;
        EXPECT_NE(options.find("\nuser 'bob'\n/dev/ttyUSB0\n"), std::string::npos) << options;
        EXPECT_FALSE(fresh.exists("/tmp/ppp/chap-secrets"));
        Lines calls = call_lines(fresh, "comgt", COMGT_ENV.size());
        bool apn = std::find(calls.begin(), calls.end(), "-s -d /dev/ttyUSB2 APN | COMGTAPN=apn") != calls.end();
        EXPECT_EQ(apn, c.apn_sent) << c.wan_dial;
    }
}

TEST_F(Mobile, DirectIpModemGetsDhcpOnWwan0AndAlternatesTheNetworkMode) {
    // Profile 2 of wan_select: the keys with the suffix "_2" count.
    start(DIRECT_IP_MODEM, {{"wan_select", "2"}, {"wan_apn", "wrong"}, {"wan_apn_2", "apn.two"},
                            {"wan_conmode_2", "5"}, {"ppp_username_2", "bob"}, {"ppp_passwd_2", "s3cr3t"}});
    EXPECT_EQ(comgt(),
              (Lines{"-s -d /dev/ttyUSB2 /etc/comgt/atcommand.comgt | COMGTATC=AT^SYSCONFIG=16,3,0,4",
                     "-s -d /dev/ttyUSB2 /etc/comgt/dip-apn.comgt | COMGTAPN=apn.two COMGTPROF=3", netmode_line(4),
                     "-d /dev/ttyUSB2 -s /etc/comgt/cgatt.comgt |", netmode_line(0),
                     "-d /dev/ttyUSB2 -s /etc/comgt/hangup-dip.comgt |",
                     "-s -d /dev/ttyUSB2 /etc/comgt/dip-auth.comgt | COMGTPROF=3 COMGTUSERNAME=bob "
                     "COMGTPASSWORD=s3cr3t",
                     "-s -d /dev/ttyUSB2 /etc/comgt/dip-prof.comgt | COMGTPROF=3",
                     "-d /dev/ttyUSB2 -s /etc/comgt/dial-dip.comgt |"}));
    EXPECT_TRUE(sb.exists("/tmp/comgt-dial.out"));
    ASSERT_TRUE(Sandbox::wait_until([&] { return !sb.calls("udhcpc").empty(); })) << joined_log(sb);
    EXPECT_EQ(sb.calls("udhcpc").front(), (Args{"-i", "wwan0", "-p", "/var/run/udhcpc.pid", "-s", "/tmp/dhcpc",
                                                "-O", "routes", "-O", "msstaticroutes", "-O", "staticroutes"}));
    EXPECT_TRUE(sb.calls("pppd").empty());
    EXPECT_FALSE(sb.exists("/tmp/ppp/options.pppoe"));
    EXPECT_EQ(redial_calls(sb), std::vector<Args>{{"30"}});

    // Mode 5 alternates: 0 (with the attach step), 2, 0; the toggle goes 1, 0, 1.
    EXPECT_EQ(sb.setting("3gnetmodetoggle"), "1");
    again();
    EXPECT_EQ(sb.setting("3gnetmodetoggle"), "0");
    again();
    EXPECT_EQ(sb.setting("3gnetmodetoggle"), "1");
    Lines modes;
    for (const std::string &line : comgt())
        if (line.find("netmode.comgt") != std::string::npos) modes.push_back(line);
    EXPECT_EQ(modes, (Lines{netmode_line(4), netmode_line(0), netmode_line(2), netmode_line(4), netmode_line(0)}));
}

TEST_F(Mobile, HsoModemNeedsNoPreparation) {
    start(HSO_MODEM, {{"wan_apn", "apn"}, {"wan_pin", "1234"}});
    EXPECT_EQ(sb.setting("3gcontrol"), "hso");
    EXPECT_TRUE(sb.calls("comgt").empty());
    EXPECT_TRUE(sb.calls("pppd").empty());
    EXPECT_EQ(sb.run({"readlink", "/tmp/ppp/ip-down"}).out, "/sbin/rc\n");
}

// Shell characters reach comgt as they are, through its environment; values
// that would end or break its AT command (line breaks, double quotes) and a
// PIN that is no PIN are not sent at all.
TEST_F(Mobile, HostileModemValuesRunNoCommandAndBreakNoAtLine) {
    start(PPP_MODEM, {{"wan_apn", "net;$(reboot)`reboot`|reboot"}, {"wan_pin", "12;4\nreboot"},
                      {"wan_conmode", "2"}});
    EXPECT_EQ(comgt(), (Lines{"-s -d /dev/ttyUSB2 /etc/comgt/atcommand.comgt | COMGTATC=AT^SYSCONFIG=16,3,0,4",
                              "-s -d /dev/ttyUSB2 APN | COMGTAPN=net;$(reboot)`reboot`|reboot", netmode_line(2)}));
    EXPECT_TRUE(sb.logged("wan_pin is no SIM PIN")) << joined_log(sb);

    Sandbox sb2;
    make_wan_port(sb2);
    sb2.shim("comgt", {.env = COMGT_ENV});
    for (const char *name : {"udhcpc", "redial"}) sb2.shim(name);
    plug_modem(sb2, DIRECT_IP_MODEM);
    Settings s = base_settings("3g");
    for (auto [k, v] : Settings{{"wan_apn", "internet\"\r\nAT+CFUN=0"}, {"wan_conmode", "2"},
                                {"ppp_username", "bob\"\rAT+CFUN=0"}, {"ppp_passwd", "s3cr3t"}})
        s[k] = v;
    sb2.seed(s);
    ASSERT_EQ(sb2.run({"service", "wan_boot", "start"}).status, 0);
    EXPECT_EQ(call_lines(sb2, "comgt", COMGT_ENV.size()),
              (Lines{"-s -d /dev/ttyUSB2 /etc/comgt/atcommand.comgt | COMGTATC=AT^SYSCONFIG=16,3,0,4",
                     netmode_line(2), "-d /dev/ttyUSB2 -s /etc/comgt/hangup-dip.comgt |",
                     "-s -d /dev/ttyUSB2 /etc/comgt/dip-prof.comgt | COMGTPROF=3",
                     "-d /dev/ttyUSB2 -s /etc/comgt/dial-dip.comgt |"}));
    EXPECT_TRUE(sb2.logged("wan_apn holds a line break, control character or double quote")) << joined_log(sb2);
    EXPECT_TRUE(sb2.logged("ppp_username holds a line break")) << joined_log(sb2);
}

// Dial on demand: the WAN is complete at once on pppd's placeholder ppp0, and
// the web interface's start makes it dial by a ping towards the gateway.
TEST_F(Mobile, DemandDialCompletesOnThePlaceholderLink) {
    ASSERT_EQ(sb.sh("ip link add ppp0 type veth peer name ppp0p && ip addr add 10.112.112.112 peer "
                    "10.112.112.113/32 dev ppp0")
                  .status,
              0);
    start(PPP_MODEM, {{"ppp_demand", "1"}, {"action_service", "start_3g"}});
    EXPECT_EQ(sb.setting("wan_ipaddr"), "10.112.112.112");
    EXPECT_EQ(sb.setting("wan_netmask"), "255.255.255.255");
    EXPECT_EQ(sb.setting("wan_gateway"), "10.112.112.113");
    EXPECT_EQ(sb.setting("wanup"), "1");
    EXPECT_EQ(sb.calls("ping"), (std::vector<Args>{{"-c", "1", "10.112.112.113"}}));
    EXPECT_FALSE(sb.has_setting("action_service"));
    // The demand start itself starts no redial daemon; wan_done restarts it for "3g".
    EXPECT_EQ(redial_calls(sb), std::vector<Args>{{"30"}});
}

}  // namespace
