// What the LAN tests share: ports made of veth pairs (this kernel has no
// dummy interfaces) and kernel state read back with ip/bridge/jq and sysfs.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"

namespace lan_test {

using Settings = std::map<std::string, std::string>;

inline std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

inline std::vector<std::string> words(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// A port "name" whose far end "p-name" is up, so the port gets a carrier.
inline void add_port(const harness::Sandbox &sb, const std::string &name, int queues = 1) {
    std::string q = std::to_string(queues);
    harness::RunResult r = sb.sh("ip link add '" + name + "' numtxqueues " + q + " numrxqueues " + q +
                                 " type veth peer name 'p-" + name + "' && ip link set 'p-" + name + "' up");
    ASSERT_EQ(r.status, 0) << "cannot create port " << name << ": " << r.err;
}

inline void add_ports(const harness::Sandbox &sb, const std::vector<std::string> &names) {
    for (const std::string &n : names) add_port(sb, n);
}

// jq over the JSON output of a command run inside; the result trimmed.
inline std::string jq(const harness::Sandbox &sb, const std::string &command, const std::string &filter) {
    harness::RunResult r = sb.sh(command + " | jq -r '" + filter + "'");
    EXPECT_EQ(r.status, 0) << command << " | jq " << filter << ": " << r.err;
    return trim(r.out);
}

// The bridge a port is in ("" when none), as the kernel reports it.
inline std::string master_of(const harness::Sandbox &sb, const std::string &port) {
    return jq(sb, "ip -j link show dev '" + port + "'", ".[0].master // \"\"");
}

// Members of a bridge, sorted, blank-separated.
inline std::string members_of(const harness::Sandbox &sb, const std::string &br) {
    return jq(sb, "bridge -j link show", "[.[] | select(.master == \"" + br + "\") | .ifname] | sort | join(\" \")");
}

inline std::string mac_of(const harness::Sandbox &sb, const std::string &ifname) {
    return jq(sb, "ip -j link show dev '" + ifname + "'", ".[0].address");
}

// IPv4 addresses with prefix length ("192.168.1.1/24"), blank-separated.
inline std::string addresses_of(const harness::Sandbox &sb, const std::string &ifname) {
    return jq(sb, "ip -j -4 addr show dev '" + ifname + "'",
              "[.[0].addr_info[] | \"\\(.local)/\\(.prefixlen)\"] | join(\" \")");
}

inline bool is_up(const harness::Sandbox &sb, const std::string &ifname) {
    return jq(sb, "ip -j link show dev '" + ifname + "'", ".[0].flags | index(\"UP\") != null") == "true";
}

inline bool link_exists(const harness::Sandbox &sb, const std::string &ifname) {
    return sb.run({"ip", "link", "show", "dev", ifname}).status == 0;
}

// A sysfs value of an interface ("bridge/stp_state", "brport/path_cost").
inline std::string sysfs(const harness::Sandbox &sb, const std::string &ifname, const std::string &attr) {
    return trim(sb.run({"cat", "/sys/class/net/" + ifname + "/" + attr}).out);
}

// The recorded calls of a shim, each as one line of its arguments.
inline std::vector<std::string> call_lines(const harness::Sandbox &sb, const std::string &shim) {
    std::vector<std::string> lines;
    for (const std::vector<std::string> &call : sb.calls(shim)) {
        std::string line;
        for (const std::string &a : call) line += (line.empty() ? "" : " ") + a;
        lines.push_back(line);
    }
    return lines;
}

}  // namespace lan_test
