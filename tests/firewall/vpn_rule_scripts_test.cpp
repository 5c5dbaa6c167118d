// The OpenVPN client's and server's rule scripts in /tmp, which every
// firewall build runs again after loading its rules: only a script that is
// root's own (no link, nobody else may write it) is run.
#include <gtest/gtest.h>

#include "tests/firewall/fw_sandbox.h"

namespace {

using namespace fw_test;

TEST(VpnRuleScripts, FirewallBuildRunsOnlyRootsOwnScripts) {
    struct Plant {
        const char *what;
        const char *script;  // makes /tmp/openvpnsrv_fw.sh, which would touch /tmp/ran
        bool runs;
    };
    const Plant plants[] = {
        {"root's own", "printf '#!/bin/sh\\ntouch /tmp/ran\\n' >/tmp/openvpnsrv_fw.sh && chmod 700 /tmp/openvpnsrv_fw.sh", true},
        {"another user's",
         "setpriv --reuid=99 --regid=99 --clear-groups sh -c \"printf '#!/bin/sh\\ntouch /tmp/ran\\n' >/tmp/openvpnsrv_fw.sh "
         "&& chmod 755 /tmp/openvpnsrv_fw.sh\"",
         false},
        {"root's, writable by all",
         "printf '#!/bin/sh\\ntouch /tmp/ran\\n' >/tmp/openvpnsrv_fw.sh && chmod 777 /tmp/openvpnsrv_fw.sh", false},
        {"a link to root's script",
         "printf '#!/bin/sh\\ntouch /tmp/ran\\n' >/root/fw.sh && chmod 700 /root/fw.sh && ln -s /root/fw.sh /tmp/openvpnsrv_fw.sh",
         false},
    };
    for (const Plant &p : plants) {
        SCOPED_TRACE(p.what);
        harness::Sandbox sb;
        ASSERT_EQ(sb.sh("ip link add br0 type bridge && ip link add eth1 type bridge").status, 0);
        prepare(sb, with(gateway_settings(), {{"openvpn_enable", "1"}, {"openvpn_tuntap", "tun"}}));
        harness::RunResult made = sb.sh(p.script);
        ASSERT_EQ(made.status, 0) << made.err;
        ASSERT_EQ(start_firewall(sb).status, 0);
        EXPECT_EQ(sb.exists("/tmp/ran"), p.runs);
        EXPECT_EQ(sb.logged("firewall: /tmp/openvpnsrv_fw.sh is not root's own script, not run"), !p.runs);
    }
}

}  // namespace
