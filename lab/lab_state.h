// What the lab reads back from the running router and its clients: leases,
// the router's daemons, the rules loaded. Used by the boot report and by the
// scenarios.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lab/lab_network.h"
#include "lab/lab_plan.h"
#include "tests/harness/sandbox.h"

namespace lab {

// A client's lease as its DHCP client script recorded it: ip, mask, router,
// dns, domain, lease. Empty when it has none.
using Lease = std::map<std::string, std::string>;

inline Lease read_lease(const harness::Sandbox &sb, const Client &c) {
    Lease lease;
    std::istringstream lines(sb.read(lease_file(c)).value_or(""));
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) lease[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return lease;
}

struct Daemon {
    int pid = 0;
    std::string name;  // the process name the kernel shows
    std::string args;  // its command line
};

// Every process in the router's network namespace except the sandbox's init
// and this query itself: the router's daemons (the lab's own live in the
// other namespaces).
inline constexpr const char *ROUTER_PROCESSES = R"sh(me=$(readlink /proc/1/ns/net)
for d in /proc/[0-9]*; do
    p=${d#/proc/}
    [ "$p" = 1 ] || [ "$p" = $$ ] && continue
    [ "$(readlink "$d/ns/net" 2>/dev/null)" = "$me" ] || continue
    read -r stat < "$d/stat" 2>/dev/null || continue
    set -- ${stat##*) }
    [ "$2" = $$ ] && continue
    read -r name < "$d/comm"
    printf '%s\t%s\t%s\n' "$p" "$name" "$(tr '\0' ' ' < "$d/cmdline")"
done
)sh";

inline std::vector<Daemon> router_daemons(const harness::Sandbox &sb) {
    std::vector<Daemon> daemons;
    std::istringstream lines(sb.sh(ROUTER_PROCESSES).out);
    for (std::string line; std::getline(lines, line);) {
        const size_t a = line.find('\t'), b = line.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        std::string args = line.substr(b + 1);
        while (!args.empty() && args.back() == ' ') args.pop_back();
        daemons.push_back({std::stoi(line.substr(0, a)), line.substr(a + 1, b - a - 1), args});
    }
    return daemons;
}

inline std::string daemon_list(const std::vector<Daemon> &daemons) {
    std::string text;
    for (const Daemon &d : daemons) text += "  " + std::to_string(d.pid) + " " + d.args + "\n";
    return text.empty() ? "  (none)\n" : text;
}

// Rules loaded per table ("-A" lines of iptables-save), and the lines of the
// rule file the firewall build wrote.
struct RuleCounts {
    std::map<std::string, int> per_table;
    int total = 0;
    int rule_file_lines = 0;
};

inline RuleCounts rules_loaded(const harness::Sandbox &sb) {
    RuleCounts counts;
    std::istringstream lines(sb.run({"iptables-save"}).out);
    std::string table;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("*", 0) == 0) table = line.substr(1);
        if (line.rfind("-A ", 0) != 0) continue;
        ++counts.per_table[table];
        ++counts.total;
    }
    std::istringstream file(sb.read("/tmp/.ipt").value_or(""));
    for (std::string line; std::getline(file, line);) ++counts.rule_file_lines;
    return counts;
}

// The IPv4 addresses ("ADDRESS/LEN") of an interface of the router, one per line.
inline std::string addresses_of(const harness::Sandbox &sb, const std::string &ifname) {
    return sb.sh("ip -o -4 addr show dev " + ifname + " 2>/dev/null | busybox awk '{ print $4 }'").out;
}

// The router's root queues other than "noqueue", one "DEV KIND CLASSES" per
// line (CLASSES: how many classes the queue has).
inline constexpr const char *ROUTER_QUEUES = R"sh(tc -j qdisc show | jq -r '.[] | select(.root and .kind != "noqueue") | "\(.dev) \(.kind)"' |
while read -r dev kind; do
    printf '%s %s %s\n' "$dev" "$kind" "$(tc class show dev "$dev" | grep -c '^class')"
done
)sh";

// "ixp1 htb (5 classes), ifb0 htb (5 classes)", or "none".
inline std::string router_queues(const harness::Sandbox &sb) {
    std::istringstream lines(sb.sh(ROUTER_QUEUES).out);
    std::string text;
    for (std::string dev, kind, classes; lines >> dev >> kind >> classes;)
        text += (text.empty() ? "" : ", ") + dev + " " + kind + " (" + classes + " classes)";
    return text.empty() ? "none" : text;
}

inline std::string bridge_members(const harness::Sandbox &sb, const std::string &bridge) {
    std::string members = sb.sh("ls /sys/class/net/" + bridge + "/brif 2>/dev/null | tr '\\n' ' '").out;
    while (!members.empty() && members.back() == ' ') members.pop_back();
    return members;
}

// The bridge an interface of the router is in, "" when none.
inline std::string bridge_of(const harness::Sandbox &sb, const std::string &ifname) {
    std::string master = sb.sh("readlink /sys/class/net/" + ifname + "/master 2>/dev/null").out;
    while (!master.empty() && master.back() == '\n') master.pop_back();
    return master.substr(master.rfind('/') + 1);
}

// Each radio with its bridge and its hostapd file.
inline std::string radios_report(const harness::Sandbox &sb) {
    std::string text;
    for (const char *radio : RADIOS) {
        const std::string bridge = bridge_of(sb, radio), conf = std::string("/tmp/") + radio + "_hostap.conf";
        text += (text.empty() ? "" : ", ") + std::string(radio) + (bridge.empty() ? " in no bridge" : " in " + bridge) +
                (sb.exists(conf) ? " (" + conf + ")" : " (no hostapd file)");
    }
    return text;
}

}  // namespace lab
