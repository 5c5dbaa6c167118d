// The lab's second stack: the ISP advertises its WAN link (radvd), delegates
// a prefix to the router by DHCPv6 (wide-dhcpv6's server, which delegates to
// the DUIDs it knows: the router's follows from the board's address), and
// has an IPv6 DNS server and web host. The router is booted with prefix
// delegation on; its clients form addresses from the prefix by SLAAC.
//
//   [isp] isp0 2001:db8:64::1/64 (RA), lo: web host 2001:db8:80::80, DNS 2001:db8:64::53
//         route to the delegated 2001:db8:4200::/56 via the router's WAN link-local address
#pragma once

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "lab/lab_network.h"
#include "lab/lab_plan.h"
#include "tests/harness/sandbox.h"

namespace lab {

inline constexpr const char *ISP_V6_GATEWAY = "2001:db8:64::1";
inline constexpr const char *ISP_V6_LINK_PREFIX = "2001:db8:64::";
inline constexpr const char *ISP_V6_DNS = "2001:db8:64::53";
inline constexpr const char *WEB_HOST_IP6 = "2001:db8:80::80";
// What the ISP delegates to the router.
inline constexpr const char *DELEGATED_PREFIX = "2001:db8:4200::";
inline constexpr int DELEGATED_LEN = 56;

// The router's IPv6 settings (on top of LAB_SETTINGS).
inline const std::map<std::string, std::string> LAB_IPV6_SETTINGS = {
    {"ipv6_enable", "1"},  {"ipv6_typ", "ipv6pd"},  {"ipv6_pf_len", std::to_string(DELEGATED_LEN)},
    {"radvd_enable", "1"}, {"dhcp6c_custom", "0"},
};

inline constexpr double PREFIX_TIMEOUT = 15;
inline constexpr double SLAAC_TIMEOUT = 15;

inline constexpr const char *ISP_RADVD_PID = "/lab/run/ispradvd.pid";
inline constexpr const char *ISP_DHCP6_PID = "/lab/run/ispdhcp6s.pid";
inline constexpr const char *ISP_DNS6_PID = "/lab/run/ispdns6d.pid";
inline constexpr const char *ISP_WEB6_PID = "/lab/run/ispweb6.pid";

// The DUID the router's DHCPv6 client sends: link-layer (type 3), Ethernet
// (1), the board's base address (the router's DUID file, from get_base_hwaddr).
inline std::string router_duid() {
    std::string mac = BOARD_BASE_MAC;
    for (char &c : mac) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return "00:03:00:01:" + mac;
}

inline std::string isp_dhcp6s_conf() {
    return std::string("option domain-name-servers ") + ISP_V6_DNS + ";\noption domain-name \"" + ISP_DOMAIN +
           "\";\ninterface " + ISP_PORT + " {\n\tallow rapid-commit;\n};\nhost " + ROUTER_NAME + " {\n\tduid " +
           router_duid() + ";\n\tprefix " + DELEGATED_PREFIX + "/" + std::to_string(DELEGATED_LEN) +
           " infinity;\n};\n";
}

inline std::string isp_radvd_conf() {
    return std::string("interface ") + ISP_PORT + " {\n AdvSendAdvert on;\n MinRtrAdvInterval 3;\n" +
           " MaxRtrAdvInterval 10;\n prefix " + ISP_V6_LINK_PREFIX + "/64 {\n  AdvOnLink on;\n" +
           "  AdvAutonomous on;\n };\n};\n";
}

// The IPv6 side of the ISP: addresses (no duplicate detection: nothing
// else claims them), advertisements on the WAN link, the DHCPv6 server, a
// DNS server and the web host. Copies of the daemons run under names no
// router row stops.
inline std::string start_isp_ipv6(const harness::Sandbox &sb) {
    const std::string isp = enter(ISP_NS);
    sb.write("/lab/ispdhcp6s.conf", isp_dhcp6s_conf());
    sb.write("/lab/ispradvd.conf", isp_radvd_conf());
    std::string dns = isp + "/lab/ispdns6d --port=53 --no-resolv --no-hosts --bind-interfaces --listen-address=" +
                      ISP_V6_DNS + " --host-record=" + WEB_HOST_NAME + "," + WEB_HOST_IP + "," + WEB_HOST_IP6;
    for (const auto &[name, address] : ISP_NAMES)
        if (name != WEB_HOST_NAME) dns += " --host-record=" + name + "," + address;
    dns += " --user=root --group=root --log-facility=/lab/run/ispdns6d.log --pid-file=" + std::string(ISP_DNS6_PID);
    std::string err = run_script(
        sb, "ISP IPv6",
        "cp -f /usr/sbin/radvd /lab/ispradvd\ncp -f /usr/sbin/dhcp6s /lab/ispdhcp6s\n"
        "cp -f /usr/sbin/dnsmasq /lab/ispdns6d\nmkdir -p /var/lib/dhcpv6\n" +
            isp + "sh -c 'echo 1 > /proc/sys/net/ipv6/conf/all/forwarding'\n" + isp + "ip -6 addr add " +
            ISP_V6_GATEWAY + "/64 dev " + ISP_PORT + " nodad\n" + isp + "ip -6 addr add " + WEB_HOST_IP6 +
            "/128 dev lo\n" + isp + "ip -6 addr add " + ISP_V6_DNS + "/128 dev lo\n" + dns + "\n" + isp +
            "/lab/ispradvd -C /lab/ispradvd.conf -p " + ISP_RADVD_PID +
            " -m logfile -l /lab/run/ispradvd.log\n" + isp + "/lab/ispdhcp6s -c /lab/ispdhcp6s.conf -P " +
            ISP_DHCP6_PID + " " + ISP_PORT + "\n" + isp + "busybox start-stop-daemon -S -b -m -p " + ISP_WEB6_PID +
            " -x /usr/bin/busybox -- httpd -f -p [" + WEB_HOST_IP6 + "]:80 -h /lab/www/isp\n");
    for (const auto &[pid, what] : {std::pair{ISP_RADVD_PID, "the ISP's radvd"},
                                    std::pair{ISP_DHCP6_PID, "the ISP's DHCPv6 server"},
                                    std::pair{ISP_DNS6_PID, "the ISP's IPv6 DNS server"}})
        if (err.empty()) err = wait_for_file(sb, pid, what);
    return err;
}

// The first global IPv6 address of ifname in namespace ns that has passed
// duplicate-address detection and lies in prefix ("" when none).
inline std::string ready_ipv6(const harness::Sandbox &sb, const std::string &ns, const std::string &ifname,
                              const std::string &prefix) {
    std::string lines = sb.sh(enter(ns) + "ip -6 -o addr show dev " + ifname + " scope global 2>/dev/null").out;
    std::string stem = prefix.substr(0, prefix.find("::"));
    for (size_t at = 0; at < lines.size();) {
        size_t end = lines.find('\n', at);
        std::string line = lines.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? lines.size() : end + 1;
        size_t addr = line.find(" inet6 ");
        if (addr == std::string::npos || line.find("tentative") != std::string::npos) continue;
        std::string a = line.substr(addr + 7, line.find('/', addr) - addr - 7);
        if (a.rfind(stem + ":", 0) == 0) return a;
    }
    return "";
}

// The router's link-local address on dev, "" when it has none.
inline std::string router_link_local(const harness::Sandbox &sb, const std::string &dev) {
    return sb.sh("ip -6 -o addr show dev " + dev +
                 " scope link | busybox awk '{ sub(/\\/.*/, \"\", $4); printf \"%s\", $4; exit }'")
        .out;
}

// Waits for the delegated prefix on the router and routes it there from the
// ISP (a DHCPv6 server does not route what it delegates).
inline std::string route_delegated_prefix(const harness::Sandbox &sb, std::string &detail) {
    if (!harness::Sandbox::wait_until([&] { return !sb.setting("ipv6_prefix").empty(); }, PREFIX_TIMEOUT))
        return "the router learned no prefix; its DHCPv6 client: " +
               sb.sh("busybox pidof dhcp6c || echo not running; cat /tmp/dhcp6c.conf; ip -6 addr; "
                     "busybox logread 2>/dev/null | grep -e dhcp6 | tail -n 30; ip6tables -L INPUT -v -n")
                   .out +
               "log:\n" + sb.sh("tail -n 30 " + std::string(harness::LOG_FILE)).out;
    const std::string ll = router_link_local(sb, WAN_PORT);
    if (ll.empty()) return std::string("the router's ") + WAN_PORT + " has no link-local address";
    detail = "prefix " + sb.setting("ipv6_prefix") + "/" + std::to_string(DELEGATED_LEN) + " delegated to DUID " +
             router_duid() + ", routed via " + ll;
    return run_script(sb, "route to the delegated prefix",
                      enter(ISP_NS) + "ip -6 route replace " + DELEGATED_PREFIX + "/" +
                          std::to_string(DELEGATED_LEN) + " via " + ll + " dev " + ISP_PORT + "\n");
}

// The clients' addresses from the prefix, once duplicate-address detection
// passed. The clients' links came up before the router booted, and their
// router solicitations went unanswered; the router's first advertisements
// fall into the boot, where the LAN bridge's port may not forward yet. A
// client that has no address within a second solicits again, as one plugged
// in now would (IPv6 on its port restarted: a new link-local address, then
// solicitations). detail: "NS ADDRESS" for each.
inline std::string wait_clients_ipv6(const harness::Sandbox &sb, std::string &detail) {
    const std::string prefix = sb.setting("ipv6_prefix");
    std::vector<std::string> found(std::size(CLIENTS));
    auto formed = [&] {
        bool all = true;
        for (size_t i = 0; i < found.size(); ++i)
            if (found[i].empty()) all &= !(found[i] = ready_ipv6(sb, CLIENTS[i].ns, "eth0", prefix)).empty();
        return all;
    };
    if (!harness::Sandbox::wait_until(formed, 1.0)) {
        for (size_t i = 0; i < found.size(); ++i)
            if (found[i].empty())
                sb.sh(enter(CLIENTS[i].ns) + "sh -c 'echo 1 > /proc/sys/net/ipv6/conf/eth0/disable_ipv6; "
                                             "echo 0 > /proc/sys/net/ipv6/conf/eth0/disable_ipv6'");
    }
    const bool all = harness::Sandbox::wait_until(formed, SLAAC_TIMEOUT);
    for (size_t i = 0; i < found.size(); ++i)
        detail += std::string(detail.empty() ? "" : ", ") + CLIENTS[i].ns + " " +
                  (found[i].empty() ? "none" : found[i]);
    if (all) return "";
    return "not every client formed an address from " + prefix + " (" + detail + "); router's radvd: " +
           sb.sh("busybox pidof radvd || echo not running; cat /tmp/radvd.conf").out;
}

// The report's IPv6 lines: the delegated prefix, the LAN's and the
// clients' addresses. line(label, text) formats one report line.
template <typename Line>
std::string ipv6_report(const harness::Sandbox &sb, Line line) {
    const std::string prefix = sb.setting("ipv6_prefix");
    if (prefix.empty()) return line("IPv6", "no prefix delegated");
    std::string r = line("IPv6", "prefix " + prefix + "/" + sb.setting("ipv6_pf_len") + " delegated, " + LAN_BRIDGE +
                                     " " + ready_ipv6(sb, "", LAN_BRIDGE, prefix) + ", DNS " +
                                     sb.setting("ipv6_get_dns") + ", domain " + sb.setting("ipv6_get_domain"));
    for (const Client &c : CLIENTS) {
        const std::string a = ready_ipv6(sb, c.ns, "eth0", prefix);
        r += line("", std::string(c.ns) + " (" + c.hostname + "): " + (a.empty() ? "no IPv6 address" : a));
    }
    // By design (firewall/README.md): a restricted client with an IPv6 route
    // is not restricted there.
    return r + line("", "note: access restrictions apply to IPv4 only; restricted clients are not restricted over IPv6");
}

}  // namespace lab
