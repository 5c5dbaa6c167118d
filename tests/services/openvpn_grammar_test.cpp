// The OpenVPN grammar of the line writer, read back by the real program:
// each value, whatever it holds, arrives as the one parameter it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utils/conf_writer.h"
#include "tests/services/openvpn_sandbox.h"

namespace {

using namespace ovpn_test;

TEST(OpenvpnGrammar, TheProgramReadsEachValueBackAsOneParameter) {
    const std::vector<std::string> values = {
        "plain", "two words", "a \"quoted\" b", "back\\slash\\", "'single'", "#no comment", ";nor this", "",
        "$HOME", "trailing ",
    };
    // setenv-safe hands the value to the scripts as OPENVPN_V<n>; the up
    // script prints them and ends the daemon.
    std::string conf, show = "#!/bin/sh\n";
    for (size_t i = 0; i < values.size(); ++i) {
        conf += openvpn_line("setenv-safe V" + std::to_string(i), values[i]) + "\n";
        show += "printf '[%s]\\n' \"$OPENVPN_V" + std::to_string(i) + "\" >>/tmp/values\n";
    }
    show += "kill $PPID\n";
    conf += "dev null\nifconfig-noexec\nscript-security 2\nup /tmp/show.sh\nverb 1\n";
    Sandbox sb;
    sb.write("/tmp/values.conf", conf);
    sb.write("/tmp/show.sh", show, 0755);
    RunResult r = sb.run({"timeout", "10", "/usr/sbin/openvpn", "--config", "/tmp/values.conf"});
    std::string expected;
    for (const std::string &v : values) expected += "[" + v + "]\n";
    EXPECT_EQ(sb.read("/tmp/values").value_or("(the up script did not run)"), expected) << conf << r.out << r.err;
}

}  // namespace
