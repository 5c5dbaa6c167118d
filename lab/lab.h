// The lab router: an ISP, the router booted by `service`, and two LAN
// clients, all inside one test sandbox (tests/harness). Constructing a Lab
// builds and boots it, step by step; destroying it ends every process inside
// and removes the namespaces and the private root.
//
// Header-only: the lab is used by the `vlab` command (lab/vlab_main.cpp) and
// by the scenario tests, which are built from tests/lab/*_test.cpp alone.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "lab/lab_boot.h"
#include "lab/lab_image.h"
#include "lab/lab_ipv6.h"
#include "lab/lab_network.h"
#include "lab/lab_plan.h"
#include "lab/lab_routing.h"
#include "lab/lab_sharing.h"
#include "lab/lab_state.h"
#include "tests/harness/sandbox.h"

namespace lab {

// One step of the bring-up as it finishes.
struct Step {
    std::string name;
    std::string detail;  // what it did, or what went wrong
    double seconds = 0;
    // Stays true unless the step's body returned an error text; detail then holds that text.
    bool ok = true;
};
using Progress = std::function<void(const Step &)>;

class Lab {
public:
    // A failed step does not throw here: construction still completes, so callers must test ok()
    // before relying on the lab. The bring-up runs in the constructor's body, when all members
    // already exist for the steps to use.
    explicit Lab(const Progress &progress = {}) : progress_(progress) { bring_up(); }

    bool ok() const { return failure_.empty(); }
    // What went wrong (the failed step's name and output), "" when up.
    const std::string &failure() const { return failure_; }
    const harness::Sandbox &sandbox() const { return sb_; }
    // All zero until the init_start step has run, so a bring-up that fails earlier leaves no
    // measurements.
    const BootFigures &figures() const { return figures_; }

    // Runs argv in namespace ns ("" is the router).
    harness::RunResult in(const std::string &ns, const std::vector<std::string> &argv) const {
        return sb_.run(enter_argv(ns, argv));
    }

    // The settings key of the router, as `nvram get` prints it.
    std::string setting(const std::string &key) const { return sb_.setting(key); }

    // Queries the sandbox afresh on each call; only the boot figures are remembered from the
    // bring-up.
    std::string report() const;

private:
    void bring_up();
    // Runs one step; false (and failure_ set) when it failed.
    bool step(const std::string &name, const std::function<std::string(std::string &)> &body);

    Progress progress_;
    harness::Sandbox sb_;
    // Holds the first failure only, and doubles as the switch that makes the remaining steps do
    // nothing.
    std::string failure_;
    BootFigures figures_;
};

// The body returns "" for success or an error text, and describes its work through the detail
// reference. An error "x" in step "network" replaces the detail and sets failure_ to "network: x".
inline bool Lab::step(const std::string &name, const std::function<std::string(std::string &)> &body) {
    // Lets bring_up() list its steps without testing each result: after a failure the later bodies
    // are not run and progress hears nothing of them.
    if (!failure_.empty()) return false;
    const auto start = std::chrono::steady_clock::now();
    Step s;
    s.name = name;
    const std::string err = body(s.detail);
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.ok = err.empty();
    if (!s.ok) {
        s.detail = err;
        failure_ = name + ": " + err;
    }
    // The failed step itself is reported too. The test is needed because calling an empty
    // std::function throws.
    if (progress_) progress_(s);
    return s.ok;
}

// The order carries the dependencies: each step builds on what earlier ones left in the sandbox,
// and the first failure stops the chain. Bodies capture by reference, which is sound because
// step() runs them before it returns.
inline void Lab::bring_up() {
    step("sandbox", [&](std::string &detail) -> std::string {
        if (sb_.init_pid() <= 0) return "the sandbox did not start (see the messages above)";
        detail = "private root " + sb_.root() + ", init pid " + std::to_string(sb_.init_pid());
        return "";
    });
    step("image", [&](std::string &detail) {
        // Set before the work is done, which is harmless: on failure step() overwrites it with the
        // error.
        detail = "factory defaults, image files, lab wrappers and shims";
        return install_lab_image(sb_);
    });
    step("network", [&](std::string &detail) {
        std::string names;
        // The router's own namespace has the empty name, so it is left out of the list.
        for (const std::string &ns : lab_namespaces())
            if (!ns.empty()) names += (names.empty() ? "" : ", ") + ns;
        detail = "namespaces " + names + "; WAN port " + WAN_PORT + " through the modem (" + line_rates() +
                 ") to the ISP, LAN port " + LAN_PORT + " to the switch";
        return build_network(sb_);
    });
    // Must precede the boot rows: the settings are committed to the persistent image, while
    // devinit covers /tmp, where the running store lives.
    step("settings", [&](std::string &detail) {
        detail = "lab settings on flash: WAN by DHCP, port forward " + std::string(FORWARDED_PORT) + " -> " +
                 NAS_STATIC_IP + ":80, static lease " + NAS.hostname + " " + NAS_STATIC_IP + ", SSH on";
        return seed_lab_settings(sb_);
    });
    for (const char *row : {"devinit", "sysinit", "post_sysinit"})
        step(row, [&](std::string &detail) {
            detail = std::string("service ") + row + " start";
            return boot_row(sb_, row);
        });
    // The ISP has to answer before init_start, whose wait for wanup depends on the WAN getting its
    // DHCP lease.
    step("isp", [&](std::string &detail) {
        detail = "DHCP " + pool_address(BOOT_POOL.first) + "-" + pool_address(BOOT_POOL.last) + " (gateway " +
                 ISP_GATEWAY + ", DNS " + ISP_GATEWAY + " " + ISP_DNS2 + ", domain " + ISP_DOMAIN +
                 "), DNS server, web host " + WEB_HOST_NAME + " " + WEB_HOST_IP + " with speed-test ports " +
                 std::to_string(BULK_PORT) + " and " + std::to_string(PREMIUM_PORT);
        return start_isp(sb_, BOOT_POOL);
    });
    step("isp ipv6", [&](std::string &detail) {
        detail = std::string("advertisements on ") + ISP_PORT + " (" + ISP_V6_GATEWAY + "), DHCPv6 delegating " +
                 DELEGATED_PREFIX + "/" + std::to_string(DELEGATED_LEN) + ", DNS " + ISP_V6_DNS + ", web host " +
                 WEB_HOST_IP6;
        return start_isp_ipv6(sb_);
    });
    step("init_start", [&](std::string &detail) {
        // Fills figures_ as well as waiting for the WAN. The address and gateway are read only on
        // success, when they describe a WAN that is up.
        std::string err = boot_init_start(sb_, figures_);
        if (err.empty())
            detail = "wanup=1: WAN " + sb_.setting("wan_ipaddr") + " via " + sb_.setting("wan_gateway");
        return err;
    });
    for (const Client &c : CLIENTS)
        step(std::string("client ") + c.ns, [&](std::string &detail) {
            std::string err = start_client(sb_, c);
            if (err.empty()) detail = std::string(c.hostname) + " " + c.mac + " leased " + read_lease(sb_, c)["ip"];
            return err;
        });
    // Goes before the clients' step, which reads the ipv6_prefix setting this one waits for and
    // matches the clients' addresses against it.
    step("ipv6", [&](std::string &detail) { return route_delegated_prefix(sb_, detail); });
    step("clients ipv6", [&](std::string &detail) { return wait_clients_ipv6(sb_, detail); });
}

inline std::string Lab::report() const {
    // Pads the label to ten columns, so "WAN" gets seven spaces and an empty label yields a
    // continuation line aligned with the one above. Labels beyond 15 characters would be cut by
    // the 16-byte buffer.
    auto line = [](const char *label, const std::string &text) {
        char head[16];
        snprintf(head, sizeof head, "%-10s", label);
        return std::string(head) + text + "\n";
    };
    std::string r;
    r += line("board", std::string(BOARD_NAME) + ": LAN port " + LAN_PORT + ", WAN port " + WAN_PORT);
    r += line("WAN", setting("wan_ipaddr") + "/" + setting("wan_netmask") + " on " + setting("wan_iface") +
                         ", gateway " + setting("wan_gateway") + ", DNS " + setting("wan_get_dns") + ", domain " +
                         setting("wan_get_domain") + ", lease " + setting("wan_lease") + " s");
    std::string lan = addresses_of(sb_, LAN_BRIDGE);
    // Drops the last character of the address list; the guard matters because pop_back() on an
    // empty string is undefined.
    if (!lan.empty()) lan.pop_back();
    r += line("LAN", std::string(LAN_BRIDGE) + " " + lan + ", members " + bridge_members(sb_, LAN_BRIDGE));
    r += line("radios", radios_report(sb_));
    for (const Client &c : CLIENTS) {
        Lease l = read_lease(sb_, c);
        // Comparing addresses finds the first client, so only its line carries the label. This
        // needs c to stay a reference: a copy would never match.
        r += line(&c == &CLIENTS[0] ? "leases" : "",
                  std::string(c.ns) + " (" + c.hostname + ", " + c.mac + "): " +
                      (l.empty() ? "no lease" : l["ip"] + ", router " + l["router"] + ", DNS " + l["dns"] +
                                                    ", domain " + l["domain"]));
    }
    // Takes the formatter as an argument, so its lines share this report's column layout.
    r += ipv6_report(sb_, line);
    RuleCounts rules = rules_loaded(sb_);
    std::string tables;
    // The separator is added before every entry but the first, giving text such as "filter 12, nat
    // 4".
    for (const auto &[table, n] : rules.per_table) tables += (tables.empty() ? "" : ", ") + table + " " + std::to_string(n);
    r += line("rules", std::to_string(rules.total) + " loaded (" + tables + "); /tmp/.ipt has " +
                           std::to_string(rules.rule_file_lines) + " lines");
    std::string daemons;
    for (const Daemon &d : router_daemons(sb_)) daemons += (daemons.empty() ? "" : ", ") + d.name + " " + std::to_string(d.pid);
    r += line("daemons", daemons.empty() ? "(none)" : daemons);
    // Reflects the stored settings only; the queues actually present are added separately by
    // router_queues() below.
    const std::string shaping = setting("wshaper_enable") == "1"
                                    ? "on (up " + setting("wshaper_uplink") + ", down " + setting("wshaper_downlink") +
                                          ", qos_done=" + setting("qos_done") + ")"
                                    : "off";
    r += line("qos", "modem " + line_rates() + "; shaping " + shaping + "; router queues: " + router_queues(sb_));
    r += routing_report(sb_, line);
    r += sharing_report(sb_, line);
    char boot[160];
    // snprintf cuts the text at the buffer's size instead of overrunning it, so longer wording
    // needs a larger array.
    snprintf(boot, sizeof boot, "init_start to wanup=1: %.2f s, CPU %.2f s, %zu service processes", figures_.seconds,
             figures_.cpu_seconds, figures_.service_processes);
    r += line("boot", boot);
    return r;
}

}  // namespace lab
