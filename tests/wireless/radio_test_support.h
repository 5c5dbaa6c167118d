// What the radio set-up tests share: a sandbox whose `iw` is the test double
// (radio interfaces are veth devices) and whose other wireless tools record
// their calls, the bridge br0, the drivers' debug files, and kernel state
// read back.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/wireless/wifi_test_support.h"

namespace radio_test {

using Calls = std::vector<std::vector<std::string>>;
using wifi_test::Keys;

// Recorders for the tools this PC lacks and the daemons whose start the
// tests read; hostapd records and then runs Debian's, which parses the file.
inline constexpr const char *RECORDED[] = {"iwconfig", "iwpriv", "wlanconfig", "wpa_supplicant", "startservice"};

inline void prepare(const harness::Sandbox &sb, const Keys &board, const Keys &settings) {
    sb.board(board);
    sb.seed(settings);
    sb.iw_double();
    for (const char *name : RECORDED) sb.shim(name);
    sb.shim("hostapd", harness::Shim{.run_real = true});
    harness::RunResult r = sb.sh("ip link add br0 type bridge && ip link set br0 up");
    ASSERT_EQ(r.status, 0) << r.err;
}

inline harness::RunResult service(const harness::Sandbox &sb, const std::vector<std::string> &args,
                                  const std::map<std::string, std::string> &env = {}) {
    std::vector<std::string> argv = {"service"};
    argv.insert(argv.end(), args.begin(), args.end());
    harness::RunResult r = sb.run(argv, env);
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
}

inline harness::RunResult configure(const harness::Sandbox &sb) { return service(sb, {"configurewifi", "start"}); }

// A call as one line, its words joined by blanks.
inline std::string line(const std::vector<std::string> &call) {
    std::string text;
    for (const std::string &w : call) text += (text.empty() ? "" : " ") + w;
    return text;
}

inline std::vector<std::string> lines(const Calls &calls) {
    std::vector<std::string> out;
    for (const auto &c : calls) out.push_back(line(c));
    return out;
}

// The recorded lines of name that begin with prefix, in order.
inline std::vector<std::string> lines_starting(const harness::Sandbox &sb, const std::string &name,
                                               const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &l : lines(sb.calls(name)))
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

// Forgets the calls recorded so far.
inline void clear_calls(const harness::Sandbox &sb, const std::string &name) {
    sb.write("/.harness/calls/" + name, "");
}

inline bool has_link(const harness::Sandbox &sb, const std::string &ifname) {
    return sb.run({"ip", "link", "show", "dev", ifname}).status == 0;
}

// The interface is administratively up.
inline bool is_up(const harness::Sandbox &sb, const std::string &ifname) {
    const std::string flags = sb.read("/sys/class/net/" + ifname + "/flags").value_or("0");
    return (std::stoul(flags, nullptr, 16) & 1) != 0;
}

// The bridge the interface is in, "" when none, as the kernel tells.
inline std::string master_of(const harness::Sandbox &sb, const std::string &ifname) {
    harness::RunResult r = sb.sh("basename \"$(readlink /sys/class/net/" + ifname + "/master)\" 2>/dev/null");
    std::string name = r.out;
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name == "." || name == "master" ? "" : name;
}

// IPv4 addresses of the interface ("10.0.0.1/24"), blank-separated.
inline std::string addresses_of(const harness::Sandbox &sb, const std::string &ifname) {
    harness::RunResult r = sb.sh("ip -o -4 addr show dev " + ifname + " | busybox awk '{ printf \"%s \", $4 }'");
    std::string text = r.out;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// A RAM file system on /sys/kernel/debug with the given driver debug files
// (empty), as the drivers would offer them.
inline void debug_files(const harness::Sandbox &sb, const std::vector<std::string> &files) {
    std::string script = "mount -t tmpfs none /sys/kernel/debug";
    for (const std::string &f : files) {
        const std::string path = "/sys/kernel/debug/ieee80211/" + f;
        script += " && mkdir -p \"$(dirname " + path + ")\" && : > " + path;
    }
    harness::RunResult r = sb.sh(script);
    ASSERT_EQ(r.status, 0) << r.err;
}

// What a driver debug file holds now ("(none)" when missing).
inline std::string debug_file(const harness::Sandbox &sb, const std::string &file) {
    harness::RunResult r = sb.run({"cat", "/sys/kernel/debug/ieee80211/" + file});
    return r.status == 0 ? r.out : "(none)";
}

}  // namespace radio_test
