// A start that cannot do its job says so in the router's log, in one line
// naming what failed, the file and the system's reason; the exit status stays
// what the row returns.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"

namespace {

using harness::Sandbox;
using Settings = std::map<std::string, std::string>;

// One row of the table below. The test seeds settings, turns blocked into a folder, runs "service"
// plus argv with env added, then expects line in the log exactly once and status as the exit code.
struct Failing {
    std::vector<std::string> argv;  // after "service"
    Settings settings;
    std::map<std::string, std::string> env;
    std::string blocked;  // a folder where the start writes its file ("" for none)
    std::string line;     // the log line
    // Stays 0 unless a row sets it: most of these rows report success even though their work
    // failed, so the log line is what shows the failure.
    int status = 0;
};

// Settings for the rows that need a WAN. The entries of more are assigned after the common ones,
// so a row can replace a default as well as add a key: wan("dhcp", {{"wan_mtu", "1400"}}) gives
// wan_mtu 1400, where insert() would have kept 1500.
Settings wan(const std::string &proto, Settings more = {}) {
    Settings s = {{"wan_proto", proto},          {"wan_ifname", "wan0"},      {"lan_ifname", "br0"},
                  {"lan_ipaddr", "192.168.1.1"}, {"lan_netmask", "255.255.255.0"}, {"mtu_enable", "0"},
                  {"wan_mtu", "1500"},           {"ppp_username", "user"},    {"ppp_passwd", "secret"}};
    for (const auto &[k, v] : more) s[k] = v;
    return s;
}

// Counts log lines that contain text anywhere, so whatever else the log puts on the line does not
// matter. Each comparison adds 0 or 1; a line holding the text twice still counts once.
size_t lines_with(const Sandbox &sb, const std::string &text) {
    size_t n = 0;
    for (const std::string &line : sb.log_lines()) n += line.find(text) != std::string::npos;
    return n;
}

// Only used in failure messages, to show the whole log when the expected line is absent or
// repeated.
std::string joined_log(const Sandbox &sb) {
    std::string text;
    for (const std::string &line : sb.log_lines()) text += line + "\n";
    return text;
}

TEST(StartFailures, FileThatCannotBeWrittenIsLoggedOnce) {
    // The system's text for opening a folder as a file to write; every row with a blocked path
    // ends in it.
    const std::string dir = ": Is a directory";
    const Failing cases[] = {
        {{"dnsmasq", "start"}, {{"dnsmasq_enable", "1"}}, {}, "/tmp/dnsmasq.conf",
         "dnsmasq: not started: cannot write /tmp/dnsmasq.conf" + dir},
        {{"dns_clear_resolv", "start"}, {}, {}, "/tmp/resolv.conf",
         "dnsmasq: resolver file not cleared: cannot write /tmp/resolv.conf" + dir},
        {{"ddns", "start"},
         {{"ddns_enable", "1"}, {"ddns_username", "user"}, {"ddns_passwd", "pw"}, {"ddns_hostname", "a.example.org"}},
         {},
         "/tmp/ddns/inadyn.conf",
         "ddns: not started: cannot write /tmp/ddns/inadyn.conf" + dir},
        {{"firewall", "start"}, wan("dhcp"), {}, "/tmp/.ipt", "firewall: error: cannot write /tmp/.ipt" + dir},
        {{"firewall", "start"},
         wan("dhcp", {{"wk_mode", "gateway"}, {"wan_ipaddr", "10.9.0.7"}, {"wan_netmask", "255.255.255.0"}}),
         {},
         "/tmp/.rule",
         "firewall: access restrictions left out: cannot write /tmp/.rule" + dir},
        {{"cron", "start"}, {{"cron_enable", "1"}}, {}, "/tmp/cron.d/check_ps",
         "cron: job check_ps not scheduled: cannot write /tmp/cron.d/check_ps" + dir},
        {{"mkfiles", "start"}, {}, {}, "/tmp/etc/passwd",
         "accounts: accounts not set up: cannot write /tmp/etc/passwd" + dir},
        {{"run_rc_startup", "start"}, {{"rc_startup", "echo started"}}, {}, "/tmp/.rc_startup",
         "user_scripts: rc_startup not written: cannot write /tmp/.rc_startup" + dir},
        {{"wan_boot", "start"}, wan("pppoe"), {}, "/tmp/ppp/options.pppoe",
         "pppoe: PPPoE link cannot dial: cannot write /tmp/ppp/options.pppoe" + dir},
        {{"wan_boot", "start"},
         wan("l2tp", {{"l2tp_use_dhcp", "0"}, {"l2tp_server_name", "10.9.0.5"}, {"wan_ipaddr", "10.9.0.7"},
                      {"wan_netmask", "255.255.255.0"}, {"l2tp_wan_gateway", "10.9.0.1"}}),
         {},
         "/tmp/xl2tpd/xl2tpd.conf",
         "l2tp: L2TP link not started: cannot write /tmp/xl2tpd/xl2tpd.conf" + dir},
        {{"wan_boot", "start"},
         wan("pptp", {{"pptp_use_dhcp", "0"}, {"pptp_server_name", "10.9.0.5"}, {"wan_ipaddr", "10.9.0.7"},
                      {"wan_netmask", "255.255.255.0"}, {"pptp_wan_gateway", "10.9.0.1"}}),
         {},
         "/tmp/ppp/pap-secrets",
         "pptp: PPTP link not started: cannot write /tmp/ppp/pap-secrets" + dir},
        {{"heartbeat_boot", "start"}, wan("heartbeat"), {}, "/tmp/bpalogin.conf",
         "heartbeat: Can't write /tmp/bpalogin.conf" + dir},
        {{"dhcpc", "main", "bound"},
         wan("dhcp"),
         {{"interface", "wan0"}, {"ip", "10.9.0.7"}, {"subnet", "255.255.255.0"}, {"router", "10.9.0.1"},
          {"dns", "10.9.0.53"}},
         "/tmp/resolv.dnsmasq",
         "dns: upstream servers not written: cannot write /tmp/resolv.dnsmasq" + dir},
        // The PPP up handler gives the system's error number as its result.
        {{"ipup", "main", "ppp0"}, wan("pppoe"), {{"IFNAME", "ppp0"}}, "/tmp/ppp/link",
         "pppd: WAN not completed: cannot append to /tmp/ppp/link" + dir, 21},
        {{"watchdog", "start"}, {}, {}, "", "exec: cannot run watchdog: No such file or directory"},
    };
    for (const Failing &c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh sandbox for each row. Several rows run the same service, and a log line or
        // setting left by an earlier one could satisfy or upset the count below.
        Sandbox sb;
        // The WAN rows run on wan0; the link daemons are recorded, not run.
        ASSERT_EQ(sb.sh("ip link add wan0 type veth peer name isp0").status, 0);
        // The shims must be there before the run, or a row could fail because a daemon is absent
        // and log a different reason. watchdog is not in the list: the last row has no blocked
        // path and expects exactly that the program cannot be found.
        for (const char *prog : {"pppd", "xl2tpd", "bpalogin", "inadyn", "cron"}) sb.shim(prog);
        sb.seed(c.settings);
        // A folder (not empty) where the file should be: it cannot be put there.
        if (!c.blocked.empty()) {
            // mkdir -p also makes the parent folders, such as /tmp/ppp for /tmp/ppp/link. The
            // write therefore fails with "Is a directory" and not with "No such file or
            // directory".
            ASSERT_EQ(sb.sh("mkdir -p " + c.blocked + "/in-the-way").status, 0);
        }
        std::vector<std::string> argv = {"service"};
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        // The dhcpc and ipup rows get their input from the environment, as their real callers pass
        // it; the others pass an empty map.
        harness::RunResult r = sb.run(argv, c.env);
        EXPECT_EQ(r.status, c.status) << r.err;
        // Exactly one: a silent failure gives 0, and a failure reported by both a helper and its
        // caller gives 2.
        EXPECT_EQ(lines_with(sb, c.line), 1u) << joined_log(sb);
    }
}

// The way it happens on a router: the RAM disk is full.
TEST(StartFailures, DnsmasqOnAFullRamDiskSaysSoAndStartsNothing) {
    Sandbox sb;
    // Mounted before anything else is put in place, because a mount on /tmp hides what was there
    // earlier.
    ASSERT_EQ(sb.sh("mount -t tmpfs -o size=1m tmpfs /tmp").status, 0);
    sb.seed({{"dnsmasq_enable", "1"}, {"lan_ifname", "br0"}, {"lan_ipaddr", "192.168.1.1"},
             {"lan_netmask", "255.255.255.0"}, {"lan_proto", "dhcp"}, {"dhcp_start", "192.168.1.100"},
             {"dhcp_num", "50"}, {"dhcp_lease", "1440"}});
    // With no count, dd writes until the file system refuses, so it ends with an error by design
    // and its status is not checked.
    sb.sh("dd if=/dev/zero of=/tmp/filler bs=4k 2>/dev/null");
    // Proves the precondition. If a small write still succeeded here, the start could write its
    // file too and the test would say nothing about a full disk.
    ASSERT_NE(sb.sh("echo x > /tmp/probe").status, 0) << "the RAM disk is not full";
    harness::RunResult r = sb.run({"service", "dnsmasq", "start"});
    // The failed start still exits with 0, so a caller has to read the log to learn of it.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lines_with(sb, "dnsmasq: not started: cannot write /tmp/dnsmasq.conf: No space left on device"), 1u)
        << joined_log(sb);
    // The same reason must reach stderr, for somebody running the command by hand.
    EXPECT_NE(r.err.find("/tmp/dnsmasq.conf: No space left on device"), std::string::npos) << r.err;
    // pidof exits with non-zero when it finds no process of that name.
    EXPECT_NE(sb.sh("busybox pidof dnsmasq").status, 0) << "a DNS server was started";
}

}  // namespace
