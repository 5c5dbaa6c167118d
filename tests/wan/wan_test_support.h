// Set-up shared by the WAN tests: a WAN port in the sandbox and the settings
// every WAN start reads.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"

namespace wan_test {

using harness::Sandbox;
using Settings = std::map<std::string, std::string>;

inline std::string joined_log(const Sandbox &sb) {
    std::string text;
    for (const std::string &line : sb.log_lines()) text += line + "\n";
    return text;
}

inline std::string out(const Sandbox &sb, const std::string &script) { return sb.sh(script).out; }

// A veth pair: the router's WAN port `wan` and the far end `peer`, both up.
inline void make_wan_port(const Sandbox &sb, const std::string &wan = "wan0", const std::string &peer = "isp0") {
    auto r = sb.sh("ip link add " + wan + " type veth peer name " + peer + " && ip link set " + peer + " up");
    ASSERT_EQ(r.status, 0) << r.err;
}

// What a WAN start reads besides the connection type: the WAN port, a LAN
// that does not clash, the MTU left to the defaults, and a board base address.
inline Settings base_settings(const std::string &proto, const std::string &wan = "wan0") {
    return {{"wan_proto", proto},       {"wan_ifname", wan},          {"lan_ifname", "br0"},
            {"lan_ipaddr", "192.168.1.1"}, {"lan_netmask", "255.255.255.0"}, {"mtu_enable", "0"},
            {"wan_mtu", "1500"},        {"dnsmasq_enable", "0"}};
}

inline void seed_board(const Sandbox &sb) { sb.board({{"base_mac", "02:00:00:00:10:00"}}); }

// The default routes the kernel has now, one per line.
inline std::string default_routes(const Sandbox &sb) { return out(sb, "ip -4 route show default"); }
// "ADDRESS/LEN" of each IPv4 address of ifname, one per line.
inline std::string ipv4_of(const Sandbox &sb, const std::string &ifname) {
    std::string text = sb.run({"ip", "-o", "-4", "addr", "show", "dev", ifname}).out, found;
    for (size_t at = text.find(" inet "); at != std::string::npos; at = text.find(" inet ", at + 1)) {
        size_t begin = at + 6, end = text.find(' ', begin);
        found += text.substr(begin, end - begin) + "\n";
    }
    return found;
}

}  // namespace wan_test
