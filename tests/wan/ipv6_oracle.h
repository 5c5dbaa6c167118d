// The real IPv6 daemons of Debian as oracles for the generated files: the
// DHCPv6 client and server (wide-dhcpv6) parse in the foreground with debug
// output, radvd checks with --configtest, the multicast proxy parses before
// it needs the kernel's multicast routing.
#pragma once

#include <string>

#include "tests/harness/sandbox.h"

namespace wan_test {

// The oracle leaves out these lines of the client's file, each for its reason:
//  - "send raw-option CODE BYTES;": a statement of the firmware's client
//    build (DHCPv6 options sent as given); Debian's build has no such
//    statement. The tests check these lines' text themselves.
inline constexpr const char *DHCP6C_ORACLE_FILTER = "grep -v -e '^send raw-option '";

struct Dhcp6Verdict {
    bool parsed = false;  // the configuration was read and put in place
    std::string messages;  // what the daemon said
};

// Runs Debian's dhcp6c or dhcp6s ("/usr/sbin/PROG": in PATH the name may be
// a shim) in the foreground with debug output on conf for interface ifname,
// until it has put its configuration in place or given up (at most 5 s),
// then ends it. The DUID files the router wrote are where Debian's build
// reads them, so the daemon's DUID is the router's.
inline Dhcp6Verdict dhcp6_parse(const harness::Sandbox &sb, const std::string &prog, const std::string &conf,
                                const std::string &ifname) {
    const std::string log = "/tmp/" + prog + "-oracle.log", filtered = "/tmp/" + prog + "-oracle.conf";
    sb.sh("mkdir -p /var/lib/dhcpv6 && ln -sfn /var/" + prog + "_duid /var/lib/dhcpv6/" + prog + "_duid");
    sb.sh((prog == "dhcp6c" ? std::string(DHCP6C_ORACLE_FILTER) : std::string("cat")) + " " + conf + " > " +
          filtered);
    const std::string pid_flag = prog == "dhcp6c" ? "-p" : "-P";
    pid_t pid = sb.spawn({"sh", "-c",
                          "exec /usr/sbin/" + prog + " -c " + filtered + " -f -D " + pid_flag + " /tmp/" + prog +
                              "-oracle.pid " + ifname + " >" + log + " 2>&1"});
    auto said = [&] { return sb.read(log).value_or(""); };
    auto done = [&] {
        const std::string text = said();
        return text.find("clear_poolconf: called") != std::string::npos ||
               text.find("exiting") != std::string::npos;
    };
    harness::Sandbox::wait_until(done, 5.0);
    sb.run({"kill", std::to_string(pid)});
    Dhcp6Verdict v;
    v.messages = said();
    v.parsed = v.messages.find("clear_poolconf: called") != std::string::npos &&
               v.messages.find("yyerror") == std::string::npos &&
               v.messages.find("failed to parse") == std::string::npos;
    return v;
}

// radvd's own check of a configuration file: status 0 and "syntax ok".
inline harness::RunResult radvd_configtest(const harness::Sandbox &sb, const std::string &conf) {
    harness::RunResult r = sb.run({"/usr/sbin/radvd", "--configtest", "-m", "stderr", "-C", conf});
    r.out += r.err;
    return r;
}

// The multicast proxy reads its whole file before it asks the kernel for
// multicast routing. This kernel has none (MRT_INIT fails with "Protocol not
// available"), so the proxy can never forward here: the oracle is its
// parser, and reaching MRT_INIT means the file was accepted.
inline bool igmpproxy_parses(const harness::Sandbox &sb, const std::string &conf, std::string &messages) {
    harness::RunResult r = sb.run({"timeout", "5", "/usr/sbin/igmpproxy", "-d", "-v", "-v", conf});
    messages = r.out + r.err;
    return messages.find("MRT_INIT") != std::string::npos && messages.find("Unknown token") == std::string::npos &&
           messages.find("Unable to load config") == std::string::npos;
}

}  // namespace wan_test
