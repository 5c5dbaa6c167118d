// start_firewall: throws the IPv4 rule set away and loads it again from the
// settings in one step, then the IPv6 rules, the user's scripts and the
// services that add rules on top.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "boot/boot.h"
#include "core/user_scripts.h"
#include "firewall/builders.h"
#include "firewall/firewall.h"
#include "firewall/firewall_start.h"
#include "firewall/rule_file.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/run_clock.h"
#include "platform/utils/wanface.h"
#include "qos/qos.h"

namespace {

constexpr int FIREWALL_DEBUG = 5;  // debug category of the firewall

// Both values are milliseconds; a large gap between them means time spent waiting and not
// computing.
struct Timing {
    double wall = 0, cpu = 0;
};

void load_rule_file(const FwContext &ctx, Timing probes, Timing build) {
    // Loading is measured by the CPU time of child processes, whereas the build time passed in
    // comes from cpu_ms.
    double start = now_ms(), start_cpu = children_cpu_ms();
    int status = restore_rule_file(ctx);
    Timing load{now_ms() - start, children_cpu_ms() - start_cpu};
    vl_debug(FIREWALL_DEBUG,
             "rule file: %zu bytes, built in %.3f ms (cpu %.3f ms), loaded in %.3f ms (cpu %.3f ms) with status %d, "
             "extensions %#x probed in %.3f ms (cpu %.3f ms)",
             rule_file_text().size(), build.wall, build.cpu, load.wall, load.cpu, status, ctx.extensions, probes.wall,
             probes.cpu);
}

// Reading either kernel file empties the connection-tracking table; a kernel
// has one of them, or neither.
constexpr const char *CONNTRACK_FLUSH_FILES[] = {"/proc/net/ip_conntrack_flush",
                                                 "/proc/sys/net/netfilter/nf_conntrack_flush"};

void flush_conntrack() {
    // Only the act of reading counts; the content, or the lack of the file, is ignored.
    for (const char *path : CONNTRACK_FLUSH_FILES)
        read_file(path);
}

}  // namespace

void start_firewall() {
    // Held until the end. toggle_restriction takes the same lock, so a cron line cannot change
    // lan2wan or the state file halfway through a rebuild.
    firewall_lock();
    if (nvram_invmatch("sfe", "0"))
        stop_sfe();
    run_user_scripts_all(".prewall");
    start_loadfwmodules();
    flush_conntrack();
    writeproc("/proc/net/arp_spoofing_enable", nvram_matchi("arp_spoofing", 1) ? "1" : "0");
    writeproc("/sys/fast_classifier/skip_to_bridge_ingress", "1");
    set_firewall_tunables();

    FwContext ctx;
    double probe_start = now_ms(), probe_cpu = children_cpu_ms();
    // The probes come before the build because the builders ask for these extensions before they
    // write a line that needs one.
    ctx.extensions = detect_fw_extensions();
    Timing probes{now_ms() - probe_start, children_cpu_ms() - probe_cpu};
    double start = now_ms(), start_cpu = cpu_ms();
    // The context must be complete before build_rule_file: the builders copy its drop and reject
    // targets, interfaces and WAN address straight into their lines.
    set_log_targets(ctx);
    fill_build_context(ctx);
    // If the file cannot be written there is nothing to load, so the fail-closed rules take its
    // place. The steps below run in either case.
    if (build_rule_file(ctx) != 0) {
        vl_loginfo("firewall", "error: cannot write %s: %s", RULE_FILE, strerror(errno));
        load_fail_closed_rules(ctx);
    } else
        load_rule_file(ctx, probes, Timing{now_ms() - start, cpu_ms() - start_cpu});
    if (ctx.notrack_to_remove)
        eval_va("iptables", "-t", "raw", "-D", "PREROUTING", "-j", "NOTRACK");

    if (nvram_invmatch("ipv6_enable", "0"))
        apply_ipv6_rules(ctx, safe_get_wan_face());
    // Runs after the load, because loading replaces the rule set and would wipe out rules the
    // scripts had added.
    run_firewall_scripts();
    start_wanup();
    // Comes after the rules are in place, so this step does not start routing ahead of them. A
    // failed write is logged and the start continues.
    if (writeproc("/proc/sys/net/ipv4/ip_forward", "1") != 0)
        log_file_failure("firewall", "forwarding not switched on", "write", "/proc/sys/net/ipv4/ip_forward");
    // Stricter than the test for the IPv6 rules above: those are applied for any value but 0,
    // forwarding is set only for 1.
    if (nvram_matchi("ipv6_enable", 1))
        writeprocsysnet("ipv6/conf/all/forwarding", nvram_default_get("net.ipv6.conf.all.forwarding", "1"));
    // These services put their own rules back after the reload, still under the lock.
    restart_rule_services();
    eval_va("wrtbwmon", "setup", "/tmp/bw.db");
    start_qos();
    firewall_unlock();
}
