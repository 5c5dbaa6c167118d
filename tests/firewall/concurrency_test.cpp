// Concurrent firewall starts and `filter` runs are serialised by the lock:
// every load gets a whole rule file, loads never overlap, and the end is one
// complete rule set. A lock held too long is gone around after 10 s.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/firewall/fw_sandbox.h"

namespace {

using namespace fw_test;

// flock -o: the flock process itself holds the lock (its command does not
// inherit it), so ending that process frees the lock.
//
// The loader, wrapped: each real load keeps a copy of the file it got and
// notes when it finds another load still running.
const char *LOADER_WRAPPER = R"(#!/bin/sh
[ "$1" = --test ] && exec /usr/sbin/iptables-restore "$@"
mkdir /tmp/.loading 2>/dev/null || echo overlap >> /tmp/overlaps
cp "$1" /tmp/loaded.$$
sleep 0.2
/usr/sbin/iptables-restore "$@"
status=$?
rmdir /tmp/.loading
exit $status
)";

Settings restricted_gateway() {
    return with(gateway_settings(), {{"forward_spec", "web>on>tcp>8080>192.168.1.10>80"},
                                     {"filter_rule1", "$STAT:1$NAME:kids$$"},
                                     {"filter_ip_grp1", "10"},
                                     {"filter_rule2", "$STAT:1$NAME:night$$"},
                                     {"filter_tod2", "0:0 23:59 0-6"},
                                     {"filter_ip_grp2", "11"}});
}

void wait_all(const harness::Sandbox &sb, const std::vector<pid_t> &pids) {
    for (pid_t pid : pids)
        ASSERT_TRUE(harness::Sandbox::wait_until([&] { return !sb.alive(pid); }, 60))
            << "run " << pid << " did not end";
}

TEST(Concurrency, SimultaneousStartsLoadWholeFilesOneAtATime) {
    harness::Sandbox sb;
    ASSERT_EQ(sb.sh("ip link add br0 type bridge && ip link add eth1 type bridge").status, 0);
    prepare(sb, restricted_gateway());
    ASSERT_EQ(start_firewall(sb).status, 0);
    std::string expected = rule_file(sb);
    sb.write("/sbin/iptables-restore", LOADER_WRAPPER, 0755);

    std::vector<pid_t> runs;
    for (int i = 0; i < 5; ++i) {
        runs.push_back(sb.spawn({"service", "firewall", "start"}));
        runs.push_back(sb.spawn({"service", "filter", "main", "add", "2"}));
    }
    wait_all(sb, runs);

    EXPECT_FALSE(sb.exists("/tmp/overlaps")) << "two loads ran at once";
    harness::RunResult copies = sb.sh("ls /tmp | grep -c '^loaded\\.'");
    EXPECT_EQ(copies.out, "5\n");
    harness::RunResult differing = sb.sh("for f in /tmp/loaded.*; do cmp -s \"$f\" /tmp/.ipt || echo \"$f\"; done");
    EXPECT_EQ(differing.out, "") << "a load got another file than the whole build";
    EXPECT_EQ(rule_file(sb), expected);
    expect_loaded(sb);
    // Both restriction jumps, once each, whatever order the runs had.
    std::vector<std::string> jumps;
    for (const std::string &rule : table_rules(iptables_save(sb, "filter"), "filter"))
        if (rule.rfind("-A lan2wan", 0) == 0) jumps.push_back(rule);
    std::sort(jumps.begin(), jumps.end());
    EXPECT_EQ(jumps, (std::vector<std::string>{"-A lan2wan -j grp_1", "-A lan2wan -j grp_2"}));
}

TEST(Concurrency, LockHeldTooLongIsGoneAroundAfterTheBound) {
    harness::Sandbox sb;
    prepare(sb, gateway_settings());
    pid_t holder = sb.spawn({"flock", "-o", "/tmp/.fw_lock", "sleep", "60"});
    ASSERT_TRUE(harness::Sandbox::wait_until([&] { return sb.sh("flock -n /tmp/.fw_lock true").status != 0; }))
        << "the holder did not take the lock";
    harness::RunResult r = start_firewall(sb);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(sb.logged("firewall lock still held after 10 seconds, going on without it"));
    expect_loaded(sb);
    EXPECT_TRUE(sb.alive(holder));
    EXPECT_TRUE(sb.exists("/tmp/.fw_lock")) << "the lock of a live holder was deleted";
}

TEST(Concurrency, LockOfAnEndedHolderIsFreeAtOnce) {
    harness::Sandbox sb;
    prepare(sb, gateway_settings());
    pid_t holder = sb.spawn({"flock", "-o", "/tmp/.fw_lock", "sleep", "60"});
    ASSERT_TRUE(harness::Sandbox::wait_until([&] { return sb.sh("flock -n /tmp/.fw_lock true").status != 0; }));
    sb.run({"kill", "-9", std::to_string(holder)});
    ASSERT_TRUE(harness::Sandbox::wait_until([&] { return !sb.alive(holder); }));
    ASSERT_EQ(start_firewall(sb).status, 0);
    EXPECT_FALSE(sb.logged("going on without it"));
    EXPECT_EQ(sb.read("/tmp/.fw_lock").value_or(""), "L");
}

}  // namespace
