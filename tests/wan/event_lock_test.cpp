// WAN events one at a time: lease and link events, start_wan and stop_wan
// take the WAN event lock, so that overlapping events end with the whole of
// one of them in force (interface, settings, resolver, NAT, default route).
#include <set>
#include <string>
#include <vector>

#include "tests/wan/wan_test_support.h"

namespace {

using namespace wan_test;
using Env = std::map<std::string, std::string>;

// Must be the same path the router code locks, since the tests take this lock themselves to hold
// events back.
constexpr const char *WAN_LOCK = "/tmp/.wan_lock";

// With -n flock fails at once instead of waiting, so a nonzero status means somebody else has the
// lock. When it is free, the probe itself takes it for the moment that "true" runs.
bool lock_held(const Sandbox &sb) { return sb.sh(std::string("flock -n ") + WAN_LOCK + " true").status != 0; }

// Lease n of a round: every field names n, so a mix of two leases shows.
Env lease(int round, int n) {
    std::string net = "10." + std::to_string(10 + round) + "." + std::to_string(n) + ".";
    return {{"interface", "wan0"},     {"ip", net + "7"},   {"subnet", "255.255.255.0"},
            {"router", net + "1"},     {"dns", net + "53"}, {"domain", "isp" + std::to_string(n) + ".example"},
            {"lease", std::to_string(600 + n)}};
}

// Sets up a DHCP WAN with a LAN bridge and one port forward, and offers the check that a single
// lease is in force everywhere.
class WanEventLock : public ::testing::Test {
protected:
    void SetUp() override {
        make_wan_port(sb);
        ASSERT_EQ(sb.sh("ip link add br0 type bridge && ip link set br0 up").status, 0);
        Settings s = base_settings("dhcp");
        // With a port forward in gateway mode the NAT table names the WAN address, which lets
        // expect_one_lease tell which lease the firewall was built for.
        s["forward_spec"] = "web>on>tcp>8080>192.168.1.10>80";
        s["wk_mode"] = "gateway";
        sb.seed(s);
    }

    // The limit applies to each pid in turn, not to the whole list. A failed assertion leaves just
    // this helper, and the calling test goes on.
    void wait_ended(const std::vector<pid_t> &pids, double seconds) {
        for (pid_t pid : pids)
            ASSERT_TRUE(Sandbox::wait_until([&] { return !sb.alive(pid); }, seconds))
                << "event " << pid << " did not end";
    }

    // What the router holds now, as one text: each line must name the lease.
    std::string state() {
        // Used as the failure message, so that a mix of two leases can be read off in one place.
        return "settings: " + sb.setting("wan_ipaddr") + " " + sb.setting("wan_netmask") + " " +
               sb.setting("wan_gateway") + " " + sb.setting("wan_get_dns") + " " + sb.setting("wan_get_domain") + " " +
               sb.setting("wan_lease") + "\naddress: " + ipv4_of(sb, "wan0") + "default: " + default_routes(sb) +
               "resolv: " + sb.read("/tmp/resolv.dnsmasq").value_or("") + "\nnat:\n" + out(sb, "iptables-save -t nat");
    }

    // The lease of `round` whose address the settings name, checked whole.
    void expect_one_lease(int round, int events) {
        // Which event wins is not fixed, so the stored address picks the lease and everything else
        // has to agree with it. The snapshot is taken before the single checks.
        std::string ip = sb.setting("wan_ipaddr"), seen = state();
        int n = -1;
        for (int i = 0; i < events; ++i)
            if (lease(round, i).at("ip") == ip) n = i;
        // Still -1 when the stored address belongs to none of the leases, for example when it is
        // empty or from an earlier round.
        ASSERT_GE(n, 0) << "no lease of round " << round << " in force:\n" << seen;
        Env l = lease(round, n);
        EXPECT_EQ(sb.setting("wan_gateway"), l["router"]) << seen;
        EXPECT_EQ(sb.setting("wan_get_dns"), l["dns"]) << seen;
        EXPECT_EQ(sb.setting("wan_get_domain"), l["domain"]) << seen;
        EXPECT_EQ(sb.setting("wan_lease"), l["lease"]) << seen;
        EXPECT_EQ(ipv4_of(sb, "wan0"), ip + "/24\n") << seen;
        // Compared as a whole, so a second default route left by another event fails too.
        EXPECT_EQ(default_routes(sb), "default via " + l["router"] + " dev wan0 \n") << seen;
        EXPECT_EQ(sb.read("/tmp/resolv.dnsmasq").value_or(""), "nameserver " + l["dns"] + "\n") << seen;
        std::string nat = out(sb, "iptables-save -t nat");
        EXPECT_NE(nat.find("-d " + ip + "/32"), std::string::npos) << seen;
        EXPECT_NE(nat.find("--to-source " + ip), std::string::npos) << seen;
        // Rules of the losing events must be gone: a NAT table with two WAN addresses would mean
        // that two firewall builds were mixed.
        for (int i = 0; i < events; ++i)
            if (i != n) {
                EXPECT_EQ(nat.find(lease(round, i).at("ip") + "/32"), std::string::npos) << seen;
            }
        EXPECT_EQ(sb.setting("wanup"), "1");
    }

    Sandbox sb;
};

TEST_F(WanEventLock, ParallelBoundEventsEndWithOneWholeLease) {
    constexpr int EVENTS = 20;
    for (int round = 0; round < 3; ++round) {
        std::vector<pid_t> events;
        // All events of a round are spawned without waiting for one another, so they compete for
        // the lock.
        for (int n = 0; n < EVENTS; ++n)
            events.push_back(sb.spawn({"service", "dhcpc", "main", "bound"}, lease(round, n)));
        // The state is settled once the last event has ended. The limit is wide because an event
        // may have to queue behind 19 others.
        wait_ended(events, 120);
        expect_one_lease(round, EVENTS);
    }
}

// Every entry waits for a held lock before it does anything, and runs once
// the lock is free.
struct Entry {
    std::vector<std::string> argv;  // after "service"
    Env env;
    Settings settings;  // on top of the DHCP WAN's
    std::string key;    // a setting the entry changes: seeded value, value after
    std::string before, after;
};

// For each entry a holder takes the lock first, then the entry is started and must stand still
// with the settings untouched. Once the holder is killed the entry has to finish and change its
// key from before to after.
TEST(WanEventLockEntries, WaitForTheHolderBeforeTheirFirstStep) {
    const Env lease_env = {
        {"interface", "wan0"}, {"ip", "10.9.0.7"}, {"subnet", "255.255.255.0"}, {"router", "10.9.0.1"}};
    const Entry entries[] = {
        {{"dhcpc", "main", "bound"}, lease_env, {}, "wan_ipaddr", "10.1.0.2", "10.9.0.7"},
        {{"dhcpc", "main", "deconfig"}, {{"interface", "wan0"}}, {}, "wan_ipaddr", "10.1.0.2", "0.0.0.0"},
        {{"dhcpc_tv", "main", "bound"}, lease_env, {}, "tvnicaddr", "10.1.0.3", "10.9.0.7"},
        {{"ipup", "main", "ppp0"}, {{"IFNAME", "ppp0"}, {"IPLOCAL", "10.8.0.2"}}, {{"wan_proto", "pppoe"}},
         "pppd_pppifname", "", "ppp0"},
        {{"ipdown", "main"}, {}, {{"wan_proto", "pppoe"}}, "pppd_pppifname", "ppp0", ""},
        {{"disconnected_pppoe", "main", "0"}, {}, {{"wan_proto", "pppoe"}, {"ppp_demand", "1"}}, "wan_get_dns",
         "10.1.0.53", ""},
        {{"hb_connect", "main", "5050", "x", "10.1.0.9"}, {}, {{"wan_proto", "heartbeat"}}, "wanup", "0", "1"},
        {{"hb_disconnect", "main", "0"}, {}, {{"wan_proto", "heartbeat"}}, "wanup", "1", "0"},
        {{"wan_boot", "start"},
         {},
         {{"wan_proto", "static"}, {"wan_ipaddr", "10.9.0.7"}, {"wan_netmask", "255.255.255.0"}},
         "wanup",
         "0",
         "1"},
        {{"wan", "stop"}, {}, {}, "wanup", "1", "0"},
    };
    for (const Entry &e : entries) {
        SCOPED_TRACE(e.argv[0] + " " + e.argv[1]);
        Sandbox sb;
        make_wan_port(sb);
        sb.shim("udhcpc");
        sb.shim("pppoecd");
        Settings s = base_settings("dhcp");
        for (const auto &[k, v] : e.settings) s[k] = v;
        // Set after the case's own settings, so the starting value of the watched key wins over
        // them.
        s[e.key] = e.before;
        sb.seed(s);
        ASSERT_EQ(sb.sh("mkdir -p /tmp/ppp").status, 0);

        // With -o flock closes the lock descriptor in the command it runs, so sleep does not share
        // the lock. Killing the flock process alone then frees it; without -o the sleep left
        // behind would keep it held.
        pid_t holder = sb.spawn({"flock", "-o", WAN_LOCK, "sleep", "600"});
        ASSERT_TRUE(Sandbox::wait_until([&] { return lock_held(sb); }))
            << "the holder did not take the lock";
        std::string settings_before = out(sb, "nvram show");
        std::vector<std::string> argv = {"service"};
        argv.insert(argv.end(), e.argv.begin(), e.argv.end());
        pid_t entry = sb.spawn(argv, e.env);
        // The entry's open descriptors show when it has reached the lock. Without this wait the
        // unchanged settings could just mean that the entry had not got going yet.
        std::string fds = "ls -l /proc/" + std::to_string(entry) + "/fd 2>/dev/null";
        ASSERT_TRUE(Sandbox::wait_until([&] { return out(sb, fds).find(WAN_LOCK) != std::string::npos; }))
            << "the entry never opened the lock; log:\n" << joined_log(sb);
        EXPECT_EQ(out(sb, "nvram show"), settings_before) << "the entry changed settings before its turn";
        // Still running means it is waiting for the lock and has not given up.
        EXPECT_TRUE(sb.alive(entry));

        sb.run({"kill", std::to_string(holder)});
        ASSERT_TRUE(Sandbox::wait_until([&] { return !sb.alive(entry); }, 30)) << "the entry did not end";
        EXPECT_EQ(sb.setting(e.key), e.after) << joined_log(sb);
        // Rules out that the entry got past the lock by running into the time limit and not by its
        // turn.
        EXPECT_FALSE(sb.logged("going on without it"));
    }
}

// A holder that hangs is gone around after 30 seconds, and the event is applied.
TEST_F(WanEventLock, HungHolderIsGoneAroundAfterTheBound) {
    pid_t holder = sb.spawn({"flock", "-o", WAN_LOCK, "sleep", "600"});
    ASSERT_TRUE(Sandbox::wait_until([&] { return lock_held(sb); }));
    // Returns after the full wait, because nothing ends the holder.
    harness::RunResult r = sb.run({"service", "dhcpc", "main", "bound"}, lease(0, 1));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(sb.logged("WAN event lock /tmp/.wan_lock held by one event for 30 seconds, going on without it"))
        << joined_log(sb);
    // Two leases, 0 and 1, are looked at: lease 1 must be the one in force, and the address of
    // lease 0 must not appear in the NAT table.
    expect_one_lease(0, 2);
    // The holder still runs, so the event went on past a held lock and did not profit from its
    // release.
    EXPECT_TRUE(sb.alive(holder));
}

// A lock file that is not root's own is not used: whoever left it cannot
// hold every event back.
TEST_F(WanEventLock, LockFileOfAnotherUserIsNotUsed) {
    ASSERT_EQ(sb.sh(std::string("touch ") + WAN_LOCK + " && chown 1000 " + WAN_LOCK).status, 0);
    // The holder runs as the file's owner, uid 1000, and keeps the lock for the whole test.
    pid_t holder = sb.spawn({"setpriv", "--reuid=1000", "flock", "-o", WAN_LOCK, "sleep", "600"});
    // The lock must really be held here, or the event could have gone ahead for that reason alone.
    ASSERT_TRUE(Sandbox::wait_until([&] { return lock_held(sb); }));
    harness::RunResult r = sb.run({"service", "dhcpc", "main", "bound"}, lease(0, 1));
    ASSERT_EQ(r.status, 0) << r.err;
    // The message tells of a refused file, not of the 30-second wait for a holder.
    EXPECT_TRUE(sb.logged("cannot use the WAN event lock /tmp/.wan_lock: Operation not permitted, going on without it"))
        << joined_log(sb);
    expect_one_lease(0, 2);
    EXPECT_TRUE(sb.alive(holder));
}

}  // namespace
