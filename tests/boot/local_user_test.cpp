// A local user on the booted router (a daemon running as nobody, a hotspot or
// USB script, a LAN user's shell): after devinit and mkfiles it can neither
// rename nor replace root's files in /tmp, nor write the folders root keeps
// for itself, nor fill the router's memory through /tmp.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/harness/sandbox.h"

namespace {

using harness::RunResult;
using harness::Sandbox;

constexpr const char *NOBODY = "99";

// Runs a shell line as the unprivileged user.
RunResult as_nobody(const Sandbox &sb, const std::string &script) {
    return sb.run({"setpriv", std::string("--reuid=") + NOBODY, std::string("--regid=") + NOBODY, "--clear-groups",
                   "/bin/sh", "-c", script});
}

class LocalUser : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *cmd : {"insmod", "modprobe", "rmmod"}) sb.shim(cmd);
        sb.seed({{"router_name", "r"}});
        ASSERT_EQ(sb.run({"nvram", "commit"}).status, 0);
        for (const char *row : {"devinit", "mkfiles"}) {
            RunResult r = sb.run({"service", row, "start"});
            ASSERT_EQ(r.status, 0) << row << ": " << r.err;
        }
        // Root's own files, as the WAN start and the daemons leave them.
        RunResult r = sb.sh("ln -s /sbin/rc /tmp/dhcpc && echo 123 > /var/run/dnsmasq.pid && nvram get router_name");
        ASSERT_EQ(r.out, "r\n") << r.err;
    }
    Sandbox sb;
};

TEST_F(LocalUser, CannotRenameOrReplaceRootsFiles) {
    const std::pair<const char *, const char *> attempts[] = {
        {"rename the lease script", "mv /tmp/dhcpc /tmp/dhcpc.old"},
        {"replace the lease script", "printf '#!/bin/sh\\nid\\n' > /tmp/mine && mv -f /tmp/mine /tmp/dhcpc"},
        {"remove the lease script", "rm -f /tmp/dhcpc"},
        {"rename the settings store", "mv /tmp/nvram /tmp/nvram.old"},
        {"add to the settings store", "touch /tmp/nvram/data.mdb.new"},
        {"rewrite a pid file", "echo 1 > /var/run/dnsmasq.pid"},
        {"add a pid file", "echo 1 > /var/run/httpd.pid"},
        {"add a lock", "touch /var/lock/subsys/x"},
        {"add a log", "touch /var/log/x"},
        {"add to root's /var", "touch /tmp/var/x"},
    };
    for (const auto &[what, script] : attempts) {
        RunResult r = as_nobody(sb, script);
        EXPECT_NE(r.status, 0) << what << " worked: " << script;
    }
    EXPECT_EQ(sb.sh("readlink /tmp/dhcpc").out, "/sbin/rc\n");
    EXPECT_EQ(sb.read("/var/run/dnsmasq.pid"), "123\n");
    EXPECT_EQ(sb.sh("nvram get router_name").out, "r\n");

    // The shared folders stay usable for everyone.
    RunResult r = as_nobody(sb, "echo own > /tmp/own && echo own > /var/tmp/own && mv /tmp/own /tmp/own2");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(LocalUser, FoldersAreRootsOrSticky) {
    EXPECT_EQ(sb.sh("stat -c '%a %U %n' /tmp /tmp/nvram /tmp/var /tmp/services /tmp/eap_identities /var/run "
                    "/var/lock /var/lock/subsys /var/log /var/tmp")
                  .out,
              "1777 root /tmp\n700 root /tmp/nvram\n755 root /tmp/var\n755 root /tmp/services\n"
              "755 root /tmp/eap_identities\n755 root /var/run\n755 root /var/lock\n755 root /var/lock/subsys\n"
              "755 root /var/log\n1777 root /var/tmp\n");
}

// tmpfs with a third of the RAM: a user filling /tmp leaves the rest to the
// kernel and the daemons.
TEST_F(LocalUser, TmpIsATmpfsOfAThirdOfTheMemory) {
    EXPECT_EQ(sb.sh("stat -f -c %T /tmp").out, "tmpfs\n");
    std::istringstream meminfo(sb.read("/proc/meminfo").value_or(""));
    std::string label;
    double mem_kib = 0;
    meminfo >> label >> mem_kib;
    ASSERT_EQ(label, "MemTotal:");
    std::istringstream fs(sb.sh("stat -f -c '%b %S' /tmp").out);
    double blocks = 0, block_size = 0;
    fs >> blocks >> block_size;
    const double share = blocks * block_size / 1024 / mem_kib;
    EXPECT_NEAR(share, 0.33, 0.01) << blocks << " blocks of " << block_size;
}

}  // namespace
