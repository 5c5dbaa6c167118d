// The lab's network: namespaces and veth pairs, the ISP's daemons and the LAN
// clients. Each function returns "" when it worked, else what went wrong
// (with the output of the command that failed).
//
// The lab's own daemons run under names no router row stops: the ISP's
// servers are copies of dnsmasq called ispdhcpd and ispdnsd, and everything
// else runs as "busybox APPLET" (process name busybox), so the router's
// `killall udhcpc` or its stop of httpd never reaches them.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "lab/lab_plan.h"
#include "tests/harness/sandbox.h"

namespace lab {

// The command prefix that runs something in namespace ns ("" for the router).
// ip netns exec would remount /sys, which the sandbox's user namespace may not.
inline std::string enter(const std::string &ns) {
    return ns.empty() ? "" : "nsenter --net=" + netns_path(ns) + " ";
}

inline std::vector<std::string> enter_argv(const std::string &ns, std::vector<std::string> argv) {
    if (!ns.empty()) argv.insert(argv.begin(), {"nsenter", "--net=" + netns_path(ns)});
    return argv;
}

inline std::string failed(const std::string &what, const harness::RunResult &r) {
    return what + " failed (status " + std::to_string(r.status) + "):\n" + r.out + r.err;
}

inline std::string run_script(const harness::Sandbox &sb, const std::string &what, const std::string &script) {
    harness::RunResult r = sb.sh("set -e\n" + script);
    return r.status == 0 ? "" : failed(what, r);
}

// Every namespace of the lab ("" is the router's).
inline std::vector<std::string> lab_namespaces() {
    std::vector<std::string> all = {"", ISP_NS, MODEM_NS, SWITCH_NS};
    for (const Client &c : CLIENTS) all.push_back(c.ns);
    return all;
}

// The modem's queue of one direction: a token bucket at the line rate that
// holds LINE.buffer_ms of it. The bucket itself (burst) is 4 ms of the rate
// and never less than two full frames.
inline std::string modem_queue(const std::string &port, int kbit) {
    const int burst = std::max(kbit * 1000 / 8 * 4 / 1000, 2 * 1514);
    return enter(MODEM_NS) + "tc qdisc add dev " + port + " root tbf rate " + std::to_string(kbit) + "kbit burst " +
           std::to_string(burst) + " latency " + std::to_string(LINE.buffer_ms) + "ms\n";
}

// The modem: a bridge between the router's WAN link and the ISP's, with the
// line's queues on its two ports (each queues what leaves through it).
inline std::string modem_script() {
    const std::string m = enter(MODEM_NS), br = MODEM_BRIDGE;
    std::string s = m + "ip link add " + br + " type bridge stp_state 0 forward_delay 0\n";
    for (const char *port : {MODEM_ROUTER_PORT, MODEM_LINE_PORT})
        s += m + "ip link set " + port + " master " + br + " up\n";
    s += m + "ip link set " + br + " up\n";
    return s + modem_queue(MODEM_ROUTER_PORT, LINE.down_kbit) + modem_queue(MODEM_LINE_PORT, LINE.up_kbit);
}

// Segmentation offloads off on every veth of the lab: each packet a queue
// holds is then one frame on the wire, so queue limits in packets and the
// modem's buffer mean what they say.
inline std::string offloads_off_script() {
    std::string s;
    for (const std::string &ns : lab_namespaces())
        s += "for d in $(" + enter(ns) + "ip -o link show type veth | busybox awk -F': ' '{ sub(/@.*/, \"\", $2); print $2 }'); do\n" +
             "    " + enter(ns) + "ethtool -K \"$d\" tso off gso off gro off\n" + "done\n";
    return s;
}

// Namespaces, the router's two ports as veth pairs (the WAN port's to the
// modem, the modem's other port to the ISP), the switch and the clients.
inline std::string build_network(const harness::Sandbox &sb) {
    const std::string isp = enter(ISP_NS), sw = enter(SWITCH_NS);
    std::string s = "mkdir -p /run/netns\n";
    for (const std::string &ns : lab_namespaces())
        if (!ns.empty()) s += "ip netns add " + ns + "\n";
    s += std::string("ip link add ") + WAN_PORT + " type veth peer name " + MODEM_ROUTER_PORT + " netns " + MODEM_NS + "\n";
    s += enter(MODEM_NS) + "ip link add " + MODEM_LINE_PORT + " type veth peer name " + ISP_PORT + " netns " + ISP_NS + "\n";
    s += std::string("ip link add ") + LAN_PORT + " type veth peer name swp0 netns " + SWITCH_NS + "\n";
    s += modem_script();
    s += isp + "ip link set lo up\n";
    s += isp + "ip addr add " + ISP_GATEWAY + "/24 dev " + ISP_PORT + "\n";
    s += isp + "ip addr add " + ISP_DNS2 + "/24 dev " + ISP_PORT + "\n";
    s += isp + "ip addr add " + WEB_HOST_IP + "/32 dev lo\n";
    s += isp + "ip link set " + ISP_PORT + " up\n";
    s += sw + "ip link add sw type bridge\n" + sw + "ip link set sw up\n" + sw + "ip link set swp0 master sw up\n";
    int port = 1;
    for (const Client &c : CLIENTS) {
        const std::string swp = "swp" + std::to_string(port++), client = enter(c.ns);
        s += sw + "ip link add " + swp + " type veth peer name eth0 netns " + c.ns + "\n";
        s += sw + "ip link set " + swp + " master sw up\n";
        s += client + "ip link set lo up\n" + client + "ip link set eth0 address " + c.mac + " up\n";
    }
    return run_script(sb, "network set-up", s + offloads_off_script());
}

// --- The ISP

inline constexpr const char *ISP_DHCP_PID = "/lab/run/ispdhcpd.pid";
inline constexpr const char *ISP_DNS_PID = "/lab/run/ispdnsd.pid";
inline constexpr const char *ISP_WEB_PID = "/lab/run/ispweb.pid";

inline std::string isp_dhcp_command(Pool pool) {
    return enter(ISP_NS) + "/lab/ispdhcpd --port=0 --interface=" + ISP_PORT + " --bind-interfaces" +
           " --dhcp-range=" + pool_address(pool.first) + "," + pool_address(pool.last) + ",255.255.255.0," +
           std::to_string(ISP_LEASE_SECONDS) + " --dhcp-option=3," + ISP_GATEWAY + " --dhcp-option=6," +
           ISP_GATEWAY + "," + ISP_DNS2 + " --dhcp-option=15," + ISP_DOMAIN +
           // Authoritative: a request for an address it did not give is refused
           // at once, so a renumbered customer starts over without waiting.
           // No ping before an offer: an ISP's server knows its pool is free.
           " --no-ping --dhcp-authoritative --dhcp-leasefile=/lab/run/isp.leases --user=root --group=root" +
           " --log-facility=/lab/run/ispdhcpd.log --log-dhcp --pid-file=" + ISP_DHCP_PID + "\n";
}

inline std::string isp_dns_command() {
    std::string s = enter(ISP_NS) + "/lab/ispdnsd --no-resolv --no-hosts --bind-interfaces --listen-address=" +
                    ISP_GATEWAY + "," + ISP_DNS2;
    for (const auto &[name, address] : ISP_NAMES) s += " --host-record=" + name + "," + address;
    return s + " --user=root --group=root --log-facility=/lab/run/ispdnsd.log --pid-file=" + ISP_DNS_PID + "\n";
}

// A file appears within the lab's daemon timeout (pid files of daemons that
// write them once they serve).
inline std::string wait_for_file(const harness::Sandbox &sb, const std::string &path, const std::string &what) {
    if (harness::Sandbox::wait_until([&] { return sb.exists(path); }, DAEMON_TIMEOUT)) return "";
    return what + " did not start (no " + path + ")";
}

inline std::string start_isp_dhcp(const harness::Sandbox &sb, Pool pool) {
    std::string err = run_script(sb, "ISP DHCP server", "rm -f " + std::string(ISP_DHCP_PID) + "\n" +
                                                            "cp -f /usr/sbin/dnsmasq /lab/ispdhcpd\n" +
                                                            isp_dhcp_command(pool));
    return err.empty() ? wait_for_file(sb, ISP_DHCP_PID, "the ISP's DHCP server") : err;
}

// Ends one of the lab's daemons through its pid file and waits until it is gone.
inline std::string stop_lab_daemon(const harness::Sandbox &sb, const std::string &pid_file) {
    auto pid = sb.read(pid_file);
    if (!pid) return "";
    const std::string p = pid->substr(0, pid->find('\n'));
    sb.run({"kill", p});
    const bool gone = harness::Sandbox::wait_until([&] { return !sb.alive(std::stoi(p)); }, DAEMON_TIMEOUT);
    sb.run({"rm", "-f", pid_file});
    return gone ? "" : "the lab daemon " + p + " (" + pid_file + ") did not end";
}

// The speed-test servers of the web host (iperf3, one per port: a server
// runs one transfer at a time).
inline std::string speed_server_pid(int port) { return std::string(RUN_DIR) + "/iperf3." + std::to_string(port) + ".pid"; }

inline bool listening(const harness::Sandbox &sb, const std::string &ns, int port) {
    harness::RunResult r = sb.run(enter_argv(ns, {"ss", "-Hltn", "sport = :" + std::to_string(port)}));
    return r.status == 0 && !r.out.empty();
}

// Started with -J so that a client's --get-server-output carries the
// server's own figures (the sender's round-trip time of a download).
inline std::string start_speed_servers(const harness::Sandbox &sb) {
    for (int port : SPEED_PORTS) {
        harness::RunResult r = sb.run(enter_argv(ISP_NS, {"iperf3", "-s", "-D", "-J", "-B", SPEED_HOST_IP, "-p",
                                                          std::to_string(port), "-I", speed_server_pid(port)}));
        if (r.status != 0) return failed("speed-test server on port " + std::to_string(port), r);
        if (!harness::Sandbox::wait_until([&] { return listening(sb, ISP_NS, port); }, DAEMON_TIMEOUT))
            return "the speed-test server on port " + std::to_string(port) + " does not listen:\n" +
                   sb.run(enter_argv(ISP_NS, {"ss", "-ltn"})).out;
    }
    return "";
}

inline std::vector<std::string> speed_server_pid_files() {
    std::vector<std::string> files;
    for (int port : SPEED_PORTS) files.push_back(speed_server_pid(port));
    return files;
}

// Every ISP service: DHCP with the given pool, DNS, the web host and its
// speed-test servers.
inline std::string start_isp(const harness::Sandbox &sb, Pool pool) {
    std::string err = start_isp_dhcp(sb, pool);
    if (!err.empty()) return err;
    err = run_script(sb, "ISP DNS server and web host",
                     "cp -f /usr/sbin/dnsmasq /lab/ispdnsd\n" + isp_dns_command() + enter(ISP_NS) +
                         "busybox start-stop-daemon -S -b -m -p " + ISP_WEB_PID + " -x /usr/bin/busybox -- httpd -f -p " +
                         WEB_HOST_IP + ":80 -h /lab/www/isp\n");
    if (err.empty()) err = wait_for_file(sb, ISP_DNS_PID, "the ISP's DNS server");
    return err.empty() ? start_speed_servers(sb) : err;
}

// The ISP goes away: its servers end and its side of the WAN link goes down.
inline std::string isp_away(const harness::Sandbox &sb) {
    std::vector<std::string> pid_files = {ISP_DHCP_PID, ISP_DNS_PID, ISP_WEB_PID};
    for (const std::string &f : speed_server_pid_files()) pid_files.push_back(f);
    std::string err;
    for (const std::string &pid_file : pid_files)
        if (err.empty()) err = stop_lab_daemon(sb, pid_file);
    if (err.empty()) err = run_script(sb, "ISP link down", enter(ISP_NS) + "ip link set " + ISP_PORT + " down\n");
    return err;
}

// The ISP comes back (link up, servers started afresh with the given pool).
inline std::string isp_back(const harness::Sandbox &sb, Pool pool) {
    std::string err = run_script(sb, "ISP link up", "rm -f /lab/run/isp.leases\n" + enter(ISP_NS) + "ip link set " +
                                                        ISP_PORT + " up\n");
    return err.empty() ? start_isp(sb, pool) : err;
}

// The ISP's DHCP server renumbers: it restarts with a new pool and no leases.
inline std::string isp_renumber(const harness::Sandbox &sb, Pool pool) {
    std::string err = stop_lab_daemon(sb, ISP_DHCP_PID);
    if (err.empty()) err = run_script(sb, "ISP lease database", "rm -f /lab/run/isp.leases\n");
    return err.empty() ? start_isp_dhcp(sb, pool) : err;
}

// --- The LAN clients

inline std::string lease_file(const Client &c) { return std::string(RUN_DIR) + "/lease." + c.ns; }
inline std::string client_dhcp_pid(const Client &c) { return std::string(RUN_DIR) + "/udhcpc." + c.ns + ".pid"; }

// Starts the client's DHCP client (it stays, renewing its lease) and its web
// server; waits for the lease.
inline std::string start_client(const harness::Sandbox &sb, const Client &c) {
    const std::string in = enter(c.ns), ns = c.ns;
    std::string err = run_script(
        sb, std::string("client ") + c.ns,
        "rm -f " + lease_file(c) + "\n" + in + "env LAB_NS=" + ns + " busybox udhcpc -i eth0 -b -t 5 -T 1 -A 2 -x hostname:" +
            c.hostname + " -p " + client_dhcp_pid(c) + " -s /lab/client-lease.sh >/lab/run/udhcpc." + ns + ".log 2>&1\n" +
            in + "busybox start-stop-daemon -S -b -m -p /lab/run/web." + ns +
            ".pid -x /usr/bin/busybox -- httpd -f -p 80 -h /lab/www/" + ns + "\n");
    if (!err.empty()) return err;
    if (harness::Sandbox::wait_until([&] { return sb.exists(lease_file(c)); }, LEASE_TIMEOUT)) return "";
    return std::string(c.ns) + " got no lease from the router; its DHCP client said:\n" +
           sb.read("/lab/run/udhcpc." + ns + ".log").value_or("") +
           "\nthe router's DNS/DHCP server: " + sb.sh("busybox pidof dnsmasq || echo not running").out;
}

}  // namespace lab
