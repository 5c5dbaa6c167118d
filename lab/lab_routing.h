// Dynamic routing in the lab, for the scenarios that switch it on (the
// default boot is a NAT gateway and runs no routing daemon): the router runs
// its generated zebra and ospfd or ripd files with Debian's FRR daemons
// (lab/wrappers/watchquagga), and the ISP's router, an FRR instance in the
// ISP's namespace, peers with it on the WAN link:
//
//   [isp]  ispnet 203.0.113.1/24 (the ISP's customer network, announced)
//          isp0 10.64.0.1 --- modem --- ixp1 [router] br0 192.168.1.0/24 (announced)
//
// The peer's daemons are copies of FRR's named ispzebra, ispospfd and ispripd
// (the router's stop of its routing suite ends every zebra, ospfd and ripd)
// in FRR's path space "isp"; the router's daemons use the path space
// "velmar". vtysh -N SPACE talks to either.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lab/lab_network.h"
#include "lab/lab_plan.h"
#include "lab/lab_state.h"
#include "tests/harness/sandbox.h"
#include "tests/harness/test_data.h"

namespace lab {

inline constexpr const char *ROUTER_FRR_SPACE = "velmar";  // lab/wrappers/watchquagga's
inline constexpr const char *PEER_FRR_SPACE = "isp";
inline constexpr const char *PEER_NET = "203.0.113.0/24";
inline constexpr const char *PEER_NET_IP = "203.0.113.1/24";
inline constexpr const char *PEER_NET_PORT = "ispnet";  // a veth whose other end stays unused
inline constexpr const char *ROUTER_LAN_NET = "192.168.1.0/24";
inline constexpr const char *FRR_DIR = "/lab/frr";

// The router's routing daemons, as its stop names them.
inline constexpr const char *ROUTING_DAEMONS[] = {"zebra", "ospfd", "ospf6d", "bgpd", "ripd"};

// One protocol the router speaks with the ISP's router.
struct RoutingProtocol {
    const char *name;          // for messages and test names
    const char *wk_mode;       // the router's mode word that starts its daemon
    const char *daemon;        // FRR's daemon, the router's and (as "isp" + daemon) the peer's
    const char *kernel_proto;  // the protocol of the routes zebra installs ("ip route ... proto")
    const char *peer_conf;     // the peer's own file
    // When set: the peer waits until this vtysh command shows `ready_text`,
    // then takes `settle` (configuration lines) before the router starts.
    const char *ready_show;
    const char *ready_text;
    std::vector<std::string> settle;
    // When set: the adjacency the router's daemon reports, once up.
    const char *adjacency_show;
    const char *adjacency_text;
};

// OSPF: on a broadcast link a router waits one dead interval (40 s) before
// it elects a designated router, unless a neighbour already is one. The
// ISP's router has been on its link long before the customer: it starts
// with a one-second dead interval, is designated router at once, and then
// takes the standard timers (hello 10 s, dead 40 s) that the router's
// generated file has, which must match for an adjacency.
inline const RoutingProtocol OSPF = {
    "OSPF", "ospf", "ospfd", "ospf",
    "hostname isp\ninterface isp0\n ip ospf dead-interval 1\n!\nrouter ospf\n ospf router-id 10.64.0.1\n"
    " passive-interface ispnet\n network 10.64.0.0/24 area 0.0.0.0\n network 203.0.113.0/24 area 0.0.0.0\n!\n",
    "show ip ospf interface isp0", "State DR", {"interface isp0", "ip ospf dead-interval 40"},
    "show ip ospf neighbor", "Full/",
};

// RIP version 2 on the WAN link; the customer network is announced, the
// port itself is passive.
inline const RoutingProtocol RIP = {
    "RIP", "router", "ripd", "rip",
    "hostname isp\nrouter rip\n version 2\n network isp0\n network ispnet\n passive-interface ispnet\n!\n",
    nullptr, nullptr, {},
    nullptr, nullptr,
};

inline const RoutingProtocol *const ROUTING_PROTOCOLS[] = {&OSPF, &RIP};

// The router's settings for a protocol: its mode, and RIP version 2 sent and
// received on the WAN and none on the LAN (its clients speak no RIP).
inline std::map<std::string, std::string> router_routing_settings(const RoutingProtocol &p) {
    return {{"wk_mode", p.wk_mode}, {"dr_wan_tx", "2"}, {"dr_wan_rx", "2"}, {"dr_lan_tx", "0"}, {"dr_lan_rx", "0"}};
}

// The factory's: a NAT gateway, no RIP either way.
inline const std::map<std::string, std::string> GATEWAY_SETTINGS = {
    {"wk_mode", "gateway"}, {"dr_wan_tx", "0"}, {"dr_wan_rx", "0"}, {"dr_lan_tx", "0"}, {"dr_lan_rx", "0"},
};

// vtysh of an FRR instance (the sockets are files: no namespace needed).
inline harness::RunResult vtysh(const harness::Sandbox &sb, const std::string &space,
                                const std::vector<std::string> &commands) {
    std::vector<std::string> argv = {"vtysh", "-N", space};
    for (const std::string &c : commands) argv.insert(argv.end(), {"-c", c});
    return sb.run(argv);
}

inline std::string peer_file(const std::string &daemon) { return std::string(FRR_DIR) + "/isp-" + daemon + ".conf"; }
inline std::string peer_pid(const std::string &daemon) {
    return std::string("/var/run/frr/") + PEER_FRR_SPACE + "/" + daemon + ".pid";
}

// The ISP's router: its customer network, then zebra and the protocol's daemon.
inline std::string start_routing_peer(const harness::Sandbox &sb, const RoutingProtocol &p) {
    sb.write(peer_file("zebra"), "hostname isp\n");
    sb.write(peer_file(p.daemon), p.peer_conf);
    const std::string isp = enter(ISP_NS), net = PEER_NET_PORT;
    std::string s = std::string("/lab/frr-accounts.sh ") + PEER_FRR_SPACE + "\n";
    s += isp + "ip link show " + net + " >/dev/null 2>&1 || { " + isp + "ip link add " + net + " type veth peer name " +
         net + "1 && " + isp + "ip addr add " + PEER_NET_IP + " dev " + net + " && " + isp + "ip link set " + net +
         "1 up && " + isp + "ip link set " + net + " up; }\n";
    for (const std::string &daemon : {std::string("zebra"), std::string(p.daemon)}) {
        s += "rm -f " + peer_pid(daemon) + "\ncp -f /usr/lib/frr/" + daemon + " /lab/isp" + daemon + "\n";
        s += isp + "/lab/isp" + daemon + " -d -N " + PEER_FRR_SPACE + " -f " + peer_file(daemon) +
             " -u root -g root 2>>/lab/run/ispfrr.log\n";
    }
    if (std::string err = run_script(sb, "the ISP's router (" + std::string(p.name) + ")", s); !err.empty())
        return err + sb.read("/lab/run/ispfrr.log").value_or("");
    if (!p.ready_show) return "";
    std::string seen;
    const bool ready = harness::Sandbox::wait_until(
        [&] { return (seen = vtysh(sb, PEER_FRR_SPACE, {p.ready_show}).out).find(p.ready_text) != std::string::npos; },
        DAEMON_TIMEOUT);
    if (!ready) return "the ISP's router did not show \"" + std::string(p.ready_text) + "\" in time:\n" + seen;
    std::vector<std::string> config = {"configure terminal"};
    config.insert(config.end(), p.settle.begin(), p.settle.end());
    harness::RunResult r = vtysh(sb, PEER_FRR_SPACE, config);
    return r.status == 0 ? "" : failed("the ISP's router's timers", r);
}

inline std::string stop_routing_peer(const harness::Sandbox &sb, const RoutingProtocol &p) {
    std::string err = stop_lab_daemon(sb, peer_pid(p.daemon));
    return err.empty() ? stop_lab_daemon(sb, peer_pid("zebra")) : err;
}

// The routes of `net` in namespace ns's table ("" when none).
inline std::string route_of(const harness::Sandbox &sb, const std::string &ns, const std::string &net) {
    return sb.run(enter_argv(ns, {"ip", "-4", "route", "show", net})).out;
}

// "NET via GATEWAY" of a line of ip route.
inline std::string route_summary(const std::string &route) {
    std::vector<std::string> words;
    std::istringstream in(route);
    for (std::string w; in >> w;) words.push_back(w);
    std::string text = words.empty() ? "" : words[0];
    for (size_t i = 1; i + 1 < words.size(); ++i)
        if (words[i] == "via") text += " via " + words[i + 1];
    return text;
}

// The report's line: the router's mode and RIP directions, its routing
// daemons, and the routes they installed.
template <typename Line>
std::string routing_report(const harness::Sandbox &sb, Line line) {
    std::string mode = sb.setting("wk_mode");
    if (mode.empty()) mode = "gateway";
    std::string daemons;
    for (const Daemon &d : router_daemons(sb))
        for (const char *name : ROUTING_DAEMONS)
            if (d.name == name) daemons += " " + d.name + " " + std::to_string(d.pid);
    std::string learned;
    for (const RoutingProtocol *p : ROUTING_PROTOCOLS) {
        const std::string out = sb.run({"ip", "-4", "route", "show", "proto", p->kernel_proto}).out;
        for (const std::string &route : harness::lines_of(out))
            learned += (learned.empty() ? "" : ", ") + route_summary(route) + " (" + p->kernel_proto + ")";
    }
    return line("routing", "wk_mode " + mode + ", RIP tx/rx LAN " + sb.setting("dr_lan_tx") + "/" +
                               sb.setting("dr_lan_rx") + " WAN " + sb.setting("dr_wan_tx") + "/" +
                               sb.setting("dr_wan_rx") + "; daemons" + (daemons.empty() ? " none" : daemons) +
                               "; learned " + (learned.empty() ? "none" : learned));
}

}  // namespace lab
