// Kernel modules and tuning: the driver trial per hardware set, the USB
// stack, the netfilter and pass-through modules, the flash file system, and
// the network tunables written into the sandbox's own /proc/sys/net.
//
// This kernel loads no modules: the module tools are scripts that log their
// arguments (and, for the drivers that "find" hardware, add an eth interface),
// or the harness's recorders; the hardware lists are files on a tmpfs laid
// over /proc/bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/utils/strings.h"
#include "tests/harness/module_files.h"
#include "tests/harness/sandbox.h"

namespace {

using harness::fixture_modules;
using harness::inserted;
using harness::RunResult;
using harness::Sandbox;
using Argv = std::vector<std::string>;
using Calls = std::vector<Argv>;

// The generated tools append to this path, tool_log reads it and tools deletes it, so they have to
// agree on it.
constexpr const char *TOOL_LOG = "/tmp/modtool.log";

// A module tool that logs "TOOL ARGS"; the call `found` ("TOOL ARGS") adds
// the interface eth<n> (n counting up), the call `broken` fails.
std::string module_tool_script(const std::string &tool, const std::string &found = "", const std::string &broken = "") {
    // The call is logged before the case statement, so a failing load still shows up in the log.
    // The patterns are quoted and must match the whole call: "insmod asix" reacts to neither
    // "rmmod asix" nor another driver. The new interface takes the current eth count as its
    // number, so the first is eth0, and its veth peer is named hw0 to keep it out of that count.
    return "#!/bin/sh\necho \"" + tool + " $*\" >> " + TOOL_LOG + "\n" +
           "case \"${0##*/} $*\" in\n"
           "  '" + found + "') n=$(ls /sys/class/net | grep -c '^eth'); ip link add eth$n type veth peer name hw$n ;;\n"
           "  '" + broken + "') exit 1 ;;\n"
           "esac\nexit 0\n";
}

// Gives one entry per tool call, in call order. The tests depend on that order to see what
// followed a load.
std::vector<std::string> tool_log(const Sandbox &sb) {
    auto text = sb.read(TOOL_LOG);
    // Without a log file, as when no tool has run since tools(), the result is an empty list
    // rather than a failure.
    return text ? foreach_words(*text, "\n") : std::vector<std::string>{};
}

class Modules : public ::testing::Test {
protected:
    // The hardware lists: a tmpfs over /proc/bus holding the two device files.
    void hardware(const std::string &pci, const std::string &usb) {
        // The mountpoint check lets a test call this twice and only replace the lists instead of
        // stacking a second tmpfs. The lists go in as $1 and $2, after "sh" as $0, so the shell
        // does not interpret their tabs and line breaks.
        RunResult r = sb.run({"/bin/sh", "-c",
                              "mountpoint -q /proc/bus || mount -t tmpfs none /proc/bus; mkdir -p /proc/bus/pci "
                              "/proc/bus/usb && printf %s \"$1\" > /proc/bus/pci/devices && printf %s \"$2\" > "
                              "/proc/bus/usb/devices",
                              "sh", pci, usb});
        // A failed ASSERT here returns from this helper only; the calling test carries on with its
        // next line.
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Replaces the three tools in /sbin and drops the old log. Calling it again between two
    // service runs therefore makes the next log hold the second run alone.
    void tools(const std::string &found = "", const std::string &broken = "") {
        for (const char *tool : {"insmod", "rmmod", "modprobe"})
            sb.write(std::string("/sbin/") + tool, module_tool_script(tool, found, broken), 0755);
        sb.sh(std::string("rm -f ") + TOOL_LOG);
    }
    // grep -c prints 0 even when nothing matches, so stoi gets a number on a sandbox without eth
    // interfaces.
    int eth_interfaces() { return std::stoi(sb.sh("ls /sys/class/net | grep -c '^eth'").out); }

    Sandbox sb;
};

// Tests that need "the same hardware" must pass this exact text; the recorded pci_detected value
// is compared across runs, and a list with a different second device yields a different one.
const std::string PCI_LIST = "0000\t80860d57\t0\t0\n0008\t1af41045\t0\t0\n";
const std::string USB_LIST = "T:  Bus=01 Lev=00 Prnt=00 Port=00 Cnt=00 Dev#=  1 Spd=480 MxCh= 4\n";

TEST_F(Modules, UsbTrialKeepsTheDriverThatAddsAnInterface) {
    hardware(PCI_LIST, USB_LIST);
    // Sets up the three outcomes of a trial: asix loads and adds an interface, catc fails to load,
    // and the other drivers load but add nothing.
    tools("insmod asix", "insmod catc");
    RunResult r = sb.run({"service", "detectdrivers", "start"});
    ASSERT_EQ(r.status, 0) << r.err;

    EXPECT_EQ(sb.setting("usbdrivers"), "asix");
    EXPECT_EQ(eth_interfaces(), 1);
    const auto log = tool_log(sb);
    // Gives the index of the first matching line, or log.size() when there is none. That is why
    // the position of asix is asserted to be below the size before the log is indexed with it.
    auto at = [&](const std::string &line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
    ASSERT_LT(at("insmod asix"), static_cast<long>(log.size()));
    // A candidate is judged right after its load, so the very next log line tells its fate: its
    // own rmmod if it was rejected, the next candidate's insmod if it was kept.
    EXPECT_EQ(log[at("insmod aqc111") + 1], "rmmod aqc111") << "tried before asix, added nothing";
    EXPECT_EQ(log[at("insmod asix") + 1], "insmod ax88179_178a") << "asix stays";
    EXPECT_EQ(log[at("insmod catc") + 1], "rmmod catc") << "a failed load is undone";
    // The USB trial runs to its last candidate even though asix was found earlier, and it comes
    // after the PCI trial.
    EXPECT_EQ(log.back(), "rmmod zaurus");
    EXPECT_EQ(std::count(log.begin(), log.end(), "rmmod asix"), 0);
    EXPECT_EQ(sb.setting("pcidrivers"), "") << "no PCI candidate added anything";
    EXPECT_EQ(std::count(log.begin(), log.end(), "modprobe -r e1000e"), 1);
    // Sixteen hex digits of four bits each make the 64 bits.
    EXPECT_EQ(sb.setting("usb_detected").size(), 16u) << "a 64-bit hash in hex";
    EXPECT_NE(sb.setting("usb_detected"), sb.setting("pci_detected"));
}

TEST_F(Modules, UnchangedPciListLoadsOnlyTheRecordedDriver) {
    hardware(PCI_LIST, USB_LIST);
    tools();
    // The first run stores the hash of the PCI list. Without it the later sysinit would have
    // nothing to compare the hardware with.
    ASSERT_EQ(sb.run({"service", "detectdrivers", "start"}).status, 0);
    const std::string hash = sb.setting("pci_detected");
    ASSERT_FALSE(hash.empty());

    // A later boot: the same hardware, with e1000e recorded for it.
    sb.seed({{"pcidrivers", "e1000e"}, {"usbdrivers", "asix"}});
    // Empties the log, so the calls checked below come from sysinit and not from the trial above.
    tools();
    ASSERT_EQ(sb.run({"service", "sysinit", "start"}).status, 0);
    const auto log = tool_log(sb);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 2),
              (std::vector<std::string>{"modprobe e1000e", "insmod asix"}));
    // rfind at position 0 is a prefix test, so "modprobe -r" lines count as well. A total of one
    // thus rules out both further loads and unloads of a trial.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string &l) { return l.rfind("modprobe", 0) == 0; }), 1);
    EXPECT_EQ(sb.setting("pcidrivers"), "e1000e");

    // Other hardware: a new trial of every candidate.
    hardware("0000\t80860d57\t0\t0\n0010\t10ec8168\t0\t0\n", USB_LIST);
    // The recorded e1000e is still in the settings; only the changed list makes sysinit try the
    // candidates again and overwrite it with r8169.
    tools("modprobe r8169");
    ASSERT_EQ(sb.run({"service", "sysinit", "start"}).status, 0);
    EXPECT_NE(sb.setting("pci_detected"), hash);
    EXPECT_EQ(sb.setting("pcidrivers"), "r8169");
    const auto trial = tool_log(sb);
    EXPECT_EQ(trial.front(), "modprobe hv_netvsc");
    // The expected number follows the length of the PCI candidate list, so adding or removing a
    // candidate changes it.
    EXPECT_EQ(std::count_if(trial.begin(), trial.end(), [](const std::string &l) { return l.rfind("modprobe -r", 0) == 0; }),
              144) << "every candidate but r8169 is unloaded again";
}

TEST_F(Modules, RecordedDriverNamesNeverReachACommandAsMoreThanOneWord) {
    hardware(PCI_LIST, USB_LIST);
    tools();
    ASSERT_EQ(sb.run({"service", "detectdrivers", "start"}).status, 0);
    // Seeded after detectdrivers, so that the stored hash matches and sysinit uses the recorded
    // names instead of a new trial. Split at blanks the value has three words: e1000e, the
    // $(touch...) word and "igb;reboot". ${IFS} keeps the second one whole, yet a shell would
    // expand it to a blank.
    sb.seed({{"pcidrivers", "e1000e $(touch${IFS}/tmp/pwned) igb;reboot"}});
    tools();
    ASSERT_EQ(sb.run({"service", "sysinit", "start"}).status, 0);
    const auto log = tool_log(sb);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "modprobe e1000e");
    // Neither "igb;reboot" nor its front part igb may be loaded: a word with other characters is
    // dropped, not cut down to a valid name.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string &l) { return l.rfind("modprobe", 0) == 0; }), 1)
        << "only the plain name is loaded";
    EXPECT_FALSE(sb.exists("/tmp/pwned"));
    EXPECT_TRUE(sb.logged("pcidrivers holds a bad driver name"));
}

TEST_F(Modules, UsbSwitchedOffWhileRunningTakesTheDiscServicesDown) {
    for (const char *cmd : {"stopservice", "startservice_f", "umount"}) sb.shim(cmd);
    // The same list, in this order, is expected for the stop and for the start that follows.
    const Calls services = {{"cron"}, {"samba3"}, {"nfs"}, {"rsync"}, {"dlna"}, {"ftpsrv"}};
    struct Case {
        const char *mntpoint;
        Calls umount;
    };
    // The setting holds the path without its leading slash, so "mnt" is unmounted as /mnt. A
    // semicolon stays part of the single argument because no shell reads it. A value with "..", a
    // leading slash or a line break leads to no umount at all.
    const std::vector<Case> cases = {
        {"mnt", {{"/mnt"}}},
        {"mnt/usb; reboot", {{"/mnt/usb; reboot"}}},
        {"../etc", {}},
        {"/mnt", {}},
        {"mnt\nreboot", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mntpoint);
        // Recorded calls pile up over runs, so each case begins by clearing them.
        sb.sh("rm -rf /.harness/calls/*");
        sb.seed({{"usb_enable", "0"}, {"usb_mntpoint", c.mntpoint}});
        RunResult r = sb.run({"service", "drivers_net", "start"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "[USB] checking...\n");
        EXPECT_EQ(sb.calls("stopservice"), services);
        // The services are started again in the cases without an umount too, so a rejected mount
        // point does not leave them stopped.
        EXPECT_EQ(sb.calls("startservice_f"), services);
        EXPECT_EQ(sb.calls("umount"), c.umount);
    }

    sb.sh("rm -rf /.harness/calls/*");
    // The drivers row is the one for boot, while drivers_net above handles a change on a running
    // router.
    ASSERT_EQ(sb.run({"service", "drivers", "start"}).status, 0);
    EXPECT_TRUE(sb.calls("stopservice").empty()) << "at boot USB off only switches the LEDs";
    EXPECT_TRUE(sb.calls("umount").empty());
}

TEST_F(Modules, UsbEnabledLoadsTheStackWithStorageAndPrinter) {
    sb.shim("insmod");
    fixture_modules(sb, {"usbcore", "ehci-hcd", "xhci-hcd", "usb-storage", "sd_mod", "mmc_block", "usblp"});
    sb.seed({{"usb_enable", "1"}, {"usb_storage", "0"}, {"usb_printer", "0"}});
    ASSERT_EQ(sb.run({"service", "drivers", "start"}).status, 0);
    // With storage and printer off, only the core and the host controllers go in, although the
    // files of the other modules are present.
    EXPECT_EQ(inserted(sb), (std::vector<std::string>{"usbcore", "ehci-hcd", "xhci-hcd"}));

    sb.sh("rm -rf /.harness/calls/*");
    sb.seed({{"usb_storage", "1"}, {"usb_printer", "1"}});
    ASSERT_EQ(sb.run({"service", "drivers", "start"}).status, 0);
    // The first three appear again because the recorder loads nothing, so they never count as
    // loaded. The order matters: sd_mod is inserted before usb-storage, unlike in the fixture list
    // above.
    EXPECT_EQ(inserted(sb), (std::vector<std::string>{"usbcore", "ehci-hcd", "xhci-hcd", "sd_mod", "usb-storage",
                                                      "mmc_block", "usblp"}));
}

TEST_F(Modules, NetfilterAndPassThroughModules) {
    sb.shim("insmod");
    fixture_modules(sb, {"iptable_raw", "xt_limit", "ipt_REJECT", "ipt_ah", "nf_conntrack_proto_gre",
                         "ip_nat_proto_gre", "nf_conntrack_pptp", "nf_nat_pptp"});
    ASSERT_EQ(sb.run({"service", "loadfwmodules", "start"}).status, 0);
    // The pass-through modules also have files here, but the firewall row leaves them alone.
    EXPECT_EQ(inserted(sb), (std::vector<std::string>{"iptable_raw", "xt_limit", "ipt_REJECT", "ipt_ah"}));

    sb.sh("rm -rf /.harness/calls/*");
    sb.seed({{"pptp_pass", "1"}});
    ASSERT_EQ(sb.run({"service", "vpn_modules", "start", "-f"}).status, 0);
    EXPECT_EQ(inserted(sb), (std::vector<std::string>{"nf_conntrack_proto_gre", "ip_nat_proto_gre",
                                                      "nf_conntrack_pptp", "nf_nat_pptp"}));
    // The second name differs from the inserted one: the file is ip_nat_proto_gre, while the log
    // line says nf_nat_proto_gre.
    for (const char *m : {"nf_conntrack_proto_gre", "nf_nat_proto_gre", "nf_conntrack_pptp", "nf_nat_pptp"})
        EXPECT_TRUE(sb.logged(std::string("vpn modules: ") + m + " successfully loaded")) << m;

    // The log goes too, so that the message checked below can only come from the run with
    // pptp_pass off.
    sb.sh("rm -rf /.harness/calls/* /.harness/log");
    sb.seed({{"pptp_pass", "0"}});
    ASSERT_EQ(sb.run({"service", "vpn_modules", "start"}).status, 0);
    // A start with the pass-through switched off acts as an unload: it inserts nothing and reports
    // the removal.
    EXPECT_TRUE(inserted(sb).empty());
    EXPECT_TRUE(sb.logged("vpn modules successfully unloaded"));
}

TEST_F(Modules, FlashFileSystemIsErasedAndRetriedOnTheChosenPartition) {
    for (const char *cmd : {"mtd", "flash_erase"}) sb.shim(cmd);
    struct Case {
        const char *mtd;
        const char *name;
        const char *device;
    };
    // This kernel has no flash: the mount fails, so each start takes the erase path.
    for (const Case &c : {Case{"nvram:3 jffs2:4", "jffs2", "/dev/mtd4"}, Case{"jffs2:4 velmar:5", "velmar", "/dev/mtd5"}}) {
        SCOPED_TRACE(c.mtd);
        sb.sh("rm -rf /.harness/calls/*");
        sb.board({{"mtd", c.mtd}});
        sb.seed({{"enable_jffs2", "1"}, {"clean_jffs2", "0"}});
        ASSERT_EQ(sb.run({"service", "jffs2", "start"}).status, 0);
        // The mtd tool is given the partition name and must unlock before it erases, while
        // flash_erase takes the device path.
        EXPECT_EQ(sb.calls("mtd"), (Calls{{"unlock", c.name}, {"erase", c.name}}));
        EXPECT_EQ(sb.calls("flash_erase"), (Calls{{c.device, "0", "0"}}));
        EXPECT_EQ(sb.setting("clean_jffs2"), "0") << "one erase per failure";
        EXPECT_EQ(sb.setting("jffs_mounted"), "0");
    }

    sb.sh("rm -rf /.harness/calls/*");
    sb.seed({{"enable_jffs2", "0"}});
    // The board still has both partitions from the last case, so only the disabled setting can
    // keep this start from erasing.
    ASSERT_EQ(sb.run({"service", "jffs2", "start"}).status, 0);
    sb.board({{"mtd", "nvram:3"}});
    sb.seed({{"enable_jffs2", "1"}});
    // Now the setting is on but the board has no usable partition. The calls were not cleared
    // between the two starts, so the checks below cover both.
    ASSERT_EQ(sb.run({"service", "jffs2", "start"}).status, 0);
    EXPECT_TRUE(sb.calls("mtd").empty()) << "disabled, or no partition for /jffs: nothing is erased";
    EXPECT_TRUE(sb.calls("flash_erase").empty());
}

// The stop takes the flash file system off /jffs and unloads its driver; a
// board without a flash partition for /jffs keeps whatever is mounted there.
TEST_F(Modules, FlashFileSystemStopUnmountsItAndUnloadsTheDriver) {
    sb.shim("rmmod");
    // Makes jffs2 count as loaded, so the stop has a driver to unload.
    harness::loaded_modules(sb, {"jffs2"});
    for (const char *mtd : {"nvram:3 velmar:5", "nvram:3"}) {
        SCOPED_TRACE(mtd);
        const bool has_partition = std::string(mtd).find("velmar") != std::string::npos;
        sb.sh("rm -rf /.harness/calls/*");
        // A tmpfs is enough here, since the stop only has to unmount /jffs. The mountpoint check
        // avoids stacking a second mount when one is left over.
        ASSERT_EQ(sb.sh("mountpoint -q /jffs || mount -t tmpfs none /jffs").status, 0);
        sb.board({{"mtd", mtd}});
        // Set to 1 in both rounds, so a board without the partition shows by the unchanged 1 that
        // the stop did not touch it.
        sb.seed({{"jffs_mounted", "1"}});
        ASSERT_EQ(sb.run({"service", "jffs2", "stop"}).status, 0);
        EXPECT_EQ(sb.sh("mountpoint -q /jffs").status != 0, has_partition);
        EXPECT_EQ(sb.calls("rmmod"), has_partition ? Calls{{"jffs2"}} : Calls{});
        EXPECT_EQ(sb.setting("jffs_mounted"), has_partition ? "0" : "1");
    }
}

// The tunables are the sandbox's own network namespace's.
TEST_F(Modules, TunablesAreWrittenAndForgotten) {
    // The dotted key names the file: net.core.somaxconn is written to
    // /proc/sys/net/core/somaxconn. The keepalive value has a second line with a command, of which
    // only the 45 may arrive.
    sb.seed({{"net.ipv4.tcp_fin_timeout", "33"}, {"net.core.somaxconn", "1234"},
             {"net.ipv4.tcp_keepalive_time", "45\n; touch /tmp/pwned"}, {"net.ipv4.ip_default_ttl", ""}});
    // Read before the row runs, so the check does not depend on the kernel's default.
    const std::string before_ttl = sb.sh("cat /proc/sys/net/ipv4/ip_default_ttl").out;
    ASSERT_EQ(sb.run({"service", "sysctl_config", "start"}).status, 0);
    EXPECT_EQ(sb.sh("cat /proc/sys/net/ipv4/tcp_fin_timeout /proc/sys/net/core/somaxconn "
                    "/proc/sys/net/ipv4/tcp_keepalive_time").out,
              "33\n1234\n45\n");
    EXPECT_EQ(sb.sh("cat /proc/sys/net/ipv4/ip_default_ttl").out, before_ttl) << "an empty key writes nothing";
    EXPECT_FALSE(sb.exists("/tmp/pwned"));

    ASSERT_EQ(sb.run({"service", "sysctl_cleanup", "start"}).status, 0);
    // The clean-up removes the settings keys.
    for (const char *key : {"net.ipv4.tcp_fin_timeout", "net.core.somaxconn", "net.ipv4.tcp_keepalive_time"})
        EXPECT_FALSE(sb.has_setting(key)) << key;
}

TEST_F(Modules, NetworkTuningSetsConntrackAndCongestionControl) {
    sb.write("/etc/preinit", "#!/bin/sh\necho ran > /tmp/preinit.ran\n", 0755);
    // Settings of a router that is set up already (no factory reset at this boot).
    sb.seed({{"router_name", "r"}, {"nvram_ver", "10"}, {"sv_restore_defaults", "0"},
             {"ip_conntrack_tcp_timeouts", "3600"}, {"ip_conntrack_udp_timeouts", "77"},
             {"tcp_congestion_control", "reno\ncubic"}});
    ASSERT_EQ(sb.run({"service", "post_sysinit", "start"}).status, 0);
    EXPECT_EQ(sb.read("/tmp/preinit.ran"), "ran\n");
    EXPECT_EQ(sb.sh("cat /proc/sys/net/ipv4/tcp_congestion_control").out, "reno\n") << "first line only";
    // With 2>&1 a conntrack file that does not exist shows up as an error text in the failed
    // comparison.
    const std::string conntrack = sb.sh("cat /proc/sys/net/netfilter/nf_conntrack_tcp_timeout_established "
                                        "/proc/sys/net/netfilter/nf_conntrack_udp_timeout 2>&1").out;
    EXPECT_EQ(conntrack, "3600\n77\n");

    sb.seed({{"ip_conntrack_tcp_timeouts", "1800"}, {"tcp_congestion_control", "cubic"}});
    // The conntrack row alone must apply a changed timeout, without another run of post_sysinit.
    ASSERT_EQ(sb.run({"service", "conntrack", "start"}).status, 0);
    EXPECT_EQ(sb.sh("cat /proc/sys/net/netfilter/nf_conntrack_tcp_timeout_established").out, "1800\n");
}

}  // namespace
