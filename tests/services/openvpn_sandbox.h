// What the OpenVPN tests share: the real program's own parser as the oracle
// of every generated configuration, the list of the firmware-only directives
// it is spared, and small readers of the sandbox's state.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/harness/test_data.h"

namespace ovpn_test {

using harness::lines_of;
using harness::RunResult;
using harness::Sandbox;
using harness::Settings;
using harness::with;

// Directives the firmware's OpenVPN build knows and Debian's does not. The
// generated files keep them; the real program's check is run on a copy
// without exactly these lines, each for its reason. Anything else it
// refuses is a fault of the file.
struct FirmwareOnly {
    const char *directive;
    const char *reason;
};
inline constexpr FirmwareOnly FIRMWARE_ONLY[] = {
    {"scramble", "the firmware's packet obfuscation patch (xormask, reverse, xorptrpos, obfuscate); "
                 "Debian's build has no such option"},
};

inline bool has_line(const std::string &text, const std::string &line) {
    for (const std::string &l : lines_of(text))
        if (l == line) return true;
    return false;
}

// The real program reads the file (--show-digests: it parses every option,
// refuses unknown ones and wrong parameter counts, then lists digests and
// exits). The configuration logs to syslog, which the sandbox lacks: the
// reason of a refusal is read from a second run without that line.
inline void expect_openvpn_parses(const Sandbox &sb, const std::string &path) {
    const std::string conf = sb.read(path).value_or("");
    ASSERT_FALSE(conf.empty()) << path << " is missing";
    std::string copy, quiet_copy;
    for (const std::string &line : lines_of(conf)) {
        bool firmware_only = false;
        for (const FirmwareOnly &f : FIRMWARE_ONLY)
            firmware_only = firmware_only || line == f.directive || line.rfind(std::string(f.directive) + " ", 0) == 0;
        if (firmware_only) continue;
        copy += line + "\n";
        if (line != "syslog") quiet_copy += line + "\n";
    }
    sb.write("/tmp/oracle.conf", copy);
    RunResult r = sb.run({"/usr/sbin/openvpn", "--config", "/tmp/oracle.conf", "--show-digests"});
    if (r.status == 0) return;
    sb.write("/tmp/oracle.conf", quiet_copy);
    RunResult why = sb.run({"/usr/sbin/openvpn", "--config", "/tmp/oracle.conf", "--show-digests"});
    ADD_FAILURE() << "openvpn refused " << path << ":\n" << why.out << why.err << "\n--- file:\n" << conf;
}

inline mode_t mode_of(const Sandbox &sb, const std::string &path) {
    struct stat st {};
    if (lstat(sb.host_path(path).c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// The owner of a file as the sandbox sees it (0 is the sandbox's root).
inline long owner_of(const Sandbox &sb, const std::string &path) {
    RunResult r = sb.run({"stat", "-c", "%u", path});
    return r.status == 0 ? std::stol(r.out) : -1;
}

// Runs a shell line as the unprivileged user 99 of the sandbox.
inline RunResult as_nobody(const Sandbox &sb, const std::string &script) {
    return sb.run({"setpriv", "--reuid=99", "--regid=99", "--clear-groups", "/bin/sh", "-c", script});
}

inline std::string joined_log(const Sandbox &sb) {
    std::string text;
    for (const std::string &line : sb.log_lines()) text += line + "\n";
    return text;
}

// The configuration at path holds each of lines, none of absent, and the
// real program reads it.
inline void expect_conf_case(const Sandbox &sb, const std::string &path, const std::vector<std::string> &lines,
                             const std::vector<std::string> &absent) {
    const std::string conf = sb.read(path).value_or("");
    ASSERT_FALSE(conf.empty()) << joined_log(sb);
    for (const std::string &line : lines) EXPECT_TRUE(has_line(conf, line)) << line << "\n" << conf;
    for (const std::string &frag : absent) EXPECT_EQ(conf.find(frag), std::string::npos) << frag << "\n" << conf;
    expect_openvpn_parses(sb, path);
}

}  // namespace ovpn_test
