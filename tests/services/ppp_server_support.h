// What the PPTP and PPPoE server tests share: the real pppd as the oracle of
// the option and secrets files, the connection scripts run as pppd runs them,
// and reading the accounting lists.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/harness/test_data.h"
#include "tests/wan/pppd_oracle.h"

namespace ppp_server_test {

using harness::lines_of;
using harness::RunResult;
using harness::Sandbox;
using harness::Settings;
using harness::with;

// A sandbox with the server's daemon as a shim, its row started once with
// the settings.
struct StartedServer {
    StartedServer(const char *daemon, const char *row, const Settings &s) {
        sb.shim(daemon);
        sb.seed(s);
        r = sb.run({"service", row, "start"});
    }
    std::string file(const std::string &path) const { return sb.read(path).value_or("(missing " + path + ")"); }
    Sandbox sb;
    RunResult r;
};

inline bool has_line(const std::string &text, const std::string &line) {
    for (const std::string &l : lines_of(text))
        if (l == line) return true;
    return false;
}

// The permission bits as a process inside sees them (octal digits).
inline std::string mode_of(const Sandbox &sb, const std::string &path) {
    std::string out = sb.run({"stat", "-c", "%a", path}).out;
    return out.substr(0, out.find('\n'));
}

// pppd's own parser reads a server's option file as a client connection
// would start it (a pty, so that no device is needed). With secrets, that
// file is where Debian's pppd reads them (the firmware's pppd reads the file
// the options name); with remotename, pppd must find a secret for that peer
// or refuse to start.
inline RunResult server_dryrun(const Sandbox &sb, const std::string &options, const std::string &secrets = "",
                               const std::string &remotename = "") {
    if (!secrets.empty()) sb.sh("mkdir -p /etc/ppp && cp " + secrets + " /etc/ppp/chap-secrets");
    std::vector<std::string> extra = {"pty", "/bin/true"};
    if (!remotename.empty()) extra.insert(extra.end(), {"remotename", remotename});
    return wan_test::pppd_dryrun(sb, options, extra);
}

// The refusal pppd gives when no secret of the file fits the peer.
inline bool no_secret_for_peer(const RunResult &r) {
    return r.out.find("couldn't find any suitable secret") != std::string::npos;
}

// A client link as pppd reports it to its scripts: the arguments interface,
// device, speed, local address, client address, ipparam and the environment
// pppd sets.
struct Link {
    std::string ifname = "ppp0";
    std::string local = "192.168.1.1";
    std::string remote = "192.168.1.100";
    std::string ipparam = "198.51.100.7";
    std::string pid = "4242";
    std::string peer = "alice";
};

inline RunResult run_script(const Sandbox &sb, const std::string &script, const Link &l,
                            const std::map<std::string, std::string> &more = {}) {
    std::map<std::string, std::string> env = {
        {"PPPD_PID", l.pid}, {"PEERNAME", l.peer},   {"IFNAME", l.ifname},  {"IPLOCAL", l.local},
        {"IPREMOTE", l.remote}, {"DEVICE", "/dev/pts/3"}, {"SPEED", "115200"}, {"ORIG_UID", "0"},
        {"LINKNAME", l.ifname},
    };
    for (const auto &[k, v] : more) env[k] = v;
    return sb.run({script, l.ifname, "/dev/pts/3", "115200", l.local, l.remote, l.ipparam}, env);
}

// The counts pppd sets for the down script.
inline std::map<std::string, std::string> counts(const std::string &seconds, const std::string &sent,
                                                 const std::string &received) {
    return {{"CONNECT_TIME", seconds}, {"BYTES_SENT", sent}, {"BYTES_RCVD", received}};
}

inline std::string rules(const Sandbox &sb, const std::string &table = "filter") {
    return sb.run({"iptables-save", "-t", table}).out;
}

}  // namespace ppp_server_test
