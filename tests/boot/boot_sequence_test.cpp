// The boot: devinit, sysinit, post_sysinit and init_start of a Gateworks
// Avila GW2355 in the sandbox, end to end, with the firmware-only commands
// recorded; then the board variants, the host name, the login prompt and the
// shutdown sequence.
//
// The settings are on "flash" (committed to the persistent image) before
// devinit mounts the RAM file system on /tmp, as on a router: the running
// store is filled from the image afterwards.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "boot/devinit.h"
#include "tests/harness/sandbox.h"

namespace {

using harness::RunResult;
using harness::Sandbox;
using Calls = std::vector<std::vector<std::string>>;

// Commands only the firmware (or a privileged system) has.
constexpr const char *FIRMWARE_COMMANDS[] = {
    "setmac", "ledtool", "hwclock", "insmod", "rmmod", "modprobe", "mtd", "convertnvram",
    "mount", "startservices", "stopservices", "startservice_f", "flash_erase",
    "httpd", "resetbutton", "ttraff", "watchdog", "process_monitor", "notifier",
};

// Modules the boot of the GW2355 loads, in order (the module tree of the
// sandbox holds exactly these, so the module tool is run for each).
const std::vector<std::string> DEVINIT_MODULES = {"sch_sfq"};
// The end-to-end test compares the whole list, so a missing, extra or reordered module fails it.
// BoardExtrasFollowFamilyAndName uses the same names only to create module files.
const std::vector<std::string> SYSINIT_MODULES = {
    "ixp400th", "ixp400", "ixp400_eth", "ocf", "cryptodev", "ad7418",
    "spi-algo-bit", "spi-ixp4xx-gw2355", "ks8995m",
    "scsi_common", "bsg", "scsi_mod", "scsi_wait_scan",
    "crct10dif_common", "crct10dif_generic", "crct10dif-arm-ce", "crc-t10dif", "crc64", "crc64-rocksoft",
    "crc64-rocksoft_generic", "crct-t10dif", "t10-pi", "sd_mod", "libata", "pata_ixp4xx_cf",
    "ixp4xx_wdt",
};

// The sandbox runs on the host's kernel, so the folder carries the release uname reports. The
// tests create the module files here, and loaded_modules strips the same path.
std::string module_tree() {
    utsname u{};
    uname(&u);
    return std::string("/lib/modules/") + u.release + "/kernel/velmar";
}

// The module files insmod was called with, as module names (other insmod
// calls, such as with parameters, appear as their whole argument list).
std::vector<std::string> loaded_modules(const Calls &calls, size_t from = 0) {
    // from skips the calls of earlier boot steps, since the record of insmod calls keeps growing
    // within one sandbox.
    std::vector<std::string> names;
    const std::string tree = module_tree() + "/";
    for (size_t i = from; i < calls.size(); ++i) {
        const auto &argv = calls[i];
        // A lone argument inside the tree is a module file. The folder is cut from the front and 3
        // characters, ".ko", from the end: "sch_sfq.ko" has 10, which leaves the 7 of "sch_sfq".
        if (argv.size() == 1 && argv[0].rfind(tree, 0) == 0)
            names.push_back(argv[0].substr(tree.size(), argv[0].size() - tree.size() - 3));
        else {
            // Anything else is joined with blanks, so {"mtdoops", "mtddev=6"} becomes "mtdoops
            // mtddev=6" and can stand in the same expected list.
            std::string joined;
            for (const auto &a : argv) joined += (joined.empty() ? "" : " ") + a;
            names.push_back(joined);
        }
    }
    return names;
}

// True when every text of `texts` appears in `out`, in this order.
bool in_order(const std::string &out, const std::vector<std::string> &texts) {
    size_t pos = 0;
    for (const auto &t : texts) {
        pos = out.find(t, pos);
        if (pos == std::string::npos) return false;
        // The next search starts behind this match, so a text listed twice must appear twice.
        // Other output in between is allowed.
        pos += t.size();
    }
    return true;
}

// Has to run before the first service call: from then on these commands are recorded, not carried
// out.
void shim_firmware_commands(const Sandbox &sb) {
    for (const char *cmd : FIRMWARE_COMMANDS) sb.shim(cmd);
}

// Writes a file from a process inside: the test process cannot create files
// on the file systems mounted inside the sandbox (/dev, /tmp after devinit).
void write_inside(const Sandbox &sb, const std::string &path, const std::string &bytes) {
    RunResult r = sb.run({"/bin/sh", "-c", "mkdir -p \"${1%/*}\" && cat > \"$1\"", "sh", path}, {}, bytes);
    ASSERT_EQ(r.status, 0) << path << ": " << r.err;
}

// Each test gets its own object and so its own sandbox. Tests with a table of cases make a further
// Sandbox per case, which has none of the preparation in SetUp and must repeat what it needs.
class Boot : public ::testing::Test {
protected:
    void SetUp() override {
        shim_firmware_commands(sb);
        // ifconfig is recorded and also run, because the tests look at the ports' real state
        // afterwards.
        harness::Shim real;
        real.run_real = true;
        sb.shim("ifconfig", real);
        // Empty files are enough: insmod is only recorded, but a module file has to exist for the
        // load to be tried.
        for (const auto &m : DEVINIT_MODULES) sb.write(module_tree() + "/" + m + ".ko", "");
        for (const auto &m : SYSINIT_MODULES) sb.write(module_tree() + "/" + m + ".ko", "");
        // Both scripts leave a file in /tmp as proof that they ran.
        sb.write("/etc/hotplug2.startup", "#!/bin/sh\necho hotplug > /tmp/hotplug.ran\n", 0755);
        sb.write("/etc/postinit", "#!/bin/sh\necho postinit > /tmp/postinit.ran\n", 0755);
        // The network processor's two ports, as a veth pair.
        RunResult r = sb.run({"ip", "link", "add", "ixp0", "type", "veth", "peer", "name", "ixp1"});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // Settings as the flash image holds them.
    void flash(const std::map<std::string, std::string> &settings) {
        sb.seed(settings);
        RunResult r = sb.run({"nvram", "commit"});
        // A fatal check in a helper leaves only the helper; the test itself goes on and fails at
        // its end.
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function
    // that returns a result.
    RunResult step(const std::string &row) {
        RunResult r = sb.run({"service", row, "start"});
        EXPECT_EQ(r.status, 0) << row << ": " << r.err;
        return r;
    }

    // Returns stdout only, so a script that fails without output gives an empty string.
    std::string inside(const std::string &script) { return sb.sh(script).out; }

    // The types of the file systems mounted on path, one per line.
    std::string mount_types(const std::string &path) {
        // In mountinfo field 5 is the mount point, and optional fields run from field 7 up to a
        // "-", with the type right after it. For "36 25 0:30 / /tmp rw shared:5 - tmpfs tmpfs rw"
        // the loop stops at field 8 and prints field 9, tmpfs. Mounts stacked on one path give one
        // line each, so "tmpfs\n" also proves that there is just one.
        return inside("busybox awk '$5 == \"" + path + "\" { for (i = 7; $i != \"-\"; i++); print $(i + 1) }' "
                      "/proc/self/mountinfo");
    }

    std::string mac_of(const std::string &port) {
        std::string mac = inside("cat /sys/class/net/" + port + "/address");
        // Drops the newline that sysfs adds. Were the text empty, npos + 1 wraps to 0 and erase(0)
        // is still valid.
        mac.erase(mac.find_last_not_of('\n') + 1);
        // The kernel prints lower case, while the settings and messages compared with this use
        // upper case.
        std::transform(mac.begin(), mac.end(), mac.begin(), ::toupper);
        return mac;
    }

    Sandbox sb;
};

TEST_F(Boot, GatewaysAvilaBootsEndToEnd) {
    // The mtd entry gives partition names with their numbers; the 6 of oops comes back below as
    // mtddev=6.
    sb.board({{"brand", "11023"}, {"name", "Gateworks Avila GW2355"}, {"mtd", "RedBoot:0 oops:6 nvram:3"}});
    // nvram_ver and sv_restore_defaults are part of the stored settings, lan_ipaddr is not: later
    // checks show both a stored value kept and an absent one filled in.
    flash({{"router_name", "gw-test"}, {"wan_domain", "example.lan"}, {"nvram_ver", "10"},
           {"sv_restore_defaults", "0"}, {"svqos_aqd", "cake"}, {"console_loglevel", "6"},
           {"http_username", "$1$u$user"}, {"http_passwd", "$1$p$pass"}});
    // The tmpfs check after devinit would prove nothing if /tmp were already a mount at this
    // point.
    ASSERT_EQ(inside("grep -c ' /tmp ' /proc/self/mountinfo"), "0\n") << "the private root's /tmp is no mount yet";

    RunResult devinit = step("devinit");
    EXPECT_TRUE(in_order(devinit.err, {"starting hotplug\n", "done\n"})) << devinit.err;
    EXPECT_EQ(mount_types("/tmp"), "tmpfs\n");
    EXPECT_EQ(mount_types("/dev"), "tmpfs\n") << "the mounted /dev is kept, not covered";
    EXPECT_EQ(mount_types("/proc"), "proc\n");
    EXPECT_EQ(mount_types("/dev/pts"), "devpts\n");
    EXPECT_EQ(inside("stat -c '%a %n' /tmp/www /tmp/nvram /tmp/var /tmp/services /tmp/eap_identities /var/lock/subsys /var/tmp"),
              "700 /tmp/www\n700 /tmp/nvram\n755 /tmp/var\n755 /tmp/services\n755 /tmp/eap_identities\n"
              "755 /var/lock/subsys\n1777 /var/tmp\n");
    // Read without waiting: the hotplug script has to be finished when devinit returns, unlike
    // /etc/postinit at the end of the boot.
    EXPECT_EQ(sb.read("/tmp/hotplug.ran"), "hotplug\n");
    // Marks where devinit's loads end, so that sysinit's can be compared on their own.
    const size_t devinit_loads = sb.calls("insmod").size();
    EXPECT_EQ(loaded_modules(sb.calls("insmod")), (std::vector<std::string>{"sch_sfq", "mtdoops mtddev=6"}))
        << "svqos_aqd cake falls back to sfq; the oops partition gets the crash log";
    EXPECT_EQ(sb.setting("router_name"), "gw-test") << "the running store is filled from flash";

    RunResult sysinit = step("sysinit");
    EXPECT_TRUE(in_order(sysinit.err, {
        "set console loglevel\n", "try modules for ethernet adapters\n", "load IXP helper\n",
        "load IXP Core Driver\n", "load IXP Ethernet Driver\n", "initialize Ethernet\n",
        "Load OCF Drivers\n", "Load Sensor Driver\n", "Read MAC Addresses from EEPROM\n",
        "Load SPI Kendin Switch Driver\n", "Detect additional Device capabilities\n",
        "Load CF Card Driver\n", "Load Hardware Watchdog\n", "blink led\n", "Enable Watchdog\n"}))
        << sysinit.err;
    EXPECT_EQ(loaded_modules(sb.calls("insmod"), devinit_loads), SYSINIT_MODULES);
    const Calls setmac = {{"-f", "/dev/mtdblock/7", "-n", "1", "-i", "0", "-r", "npe_eth0_esa"},
                          {"-f", "/dev/mtdblock/7", "-n", "1", "-i", "1", "-r", "npe_eth1_esa"}};
    // The whole record is compared: one call per port and no second round, which only the
    // Pronghorn Metro test expects.
    EXPECT_EQ(sb.calls("setmac"), setmac);
    EXPECT_EQ(sb.calls("ledtool"), (Calls{{"4", "1"}}));
    EXPECT_EQ(sb.calls("hwclock"), (Calls{{"-s", "-u"}}));
    // The remount is the only recorded use of the mount command, although devinit has mounted /tmp
    // by now; its mounts do not go through that command.
    EXPECT_EQ(sb.calls("mount"), (Calls{{"-o", "remount,rw", "/"}}));
    const Calls ifconfig = sb.calls("ifconfig");
    // Guards the indexing below. More calls may follow, but the two ports must come first and in
    // this order.
    ASSERT_GE(ifconfig.size(), 2u);
    EXPECT_EQ(ifconfig[0], (std::vector<std::string>{"ixp0", "0.0.0.0", "up"}));
    EXPECT_EQ(ifconfig[1], (std::vector<std::string>{"ixp1", "0.0.0.0", "up"}));
    EXPECT_TRUE(sb.calls("convertnvram").empty()) << "no old settings file on flash";
    // The veth ports get their addresses when they are created, so the expected value is read from
    // the port, not written down.
    EXPECT_EQ(sb.setting("et0macaddr"), mac_of("ixp0"));
    EXPECT_EQ(sb.setting("et0macaddr_safe"), mac_of("ixp0"));
    EXPECT_EQ(sb.setting("wl0_ifname"), "wlan0");
    EXPECT_EQ(sb.setting("use_crypto"), "0");
    EXPECT_EQ(sb.setting("intel_eth"), "0");
    EXPECT_NE(inside("ip -o link show ixp0"), "");
    // The flags are printed as a list such as <BROADCAST,MULTICAST,UP,LOWER_UP>. The comma in
    // front keeps LOWER_UP from matching.
    EXPECT_NE(inside("ip -o link show ixp0").find(",UP"), std::string::npos);

    step("post_sysinit");
    EXPECT_EQ(sb.read("/tmp/loginprompt"),
              "Velmar v3.0-r58785 std (c) 2024 The Velmar Project\nRelease: 12/05/24\nBoard: Gateworks Avila GW2355\n");
    EXPECT_EQ(inside("cat /proc/sys/kernel/hostname /proc/sys/kernel/domainname"), "gw-test\nexample.lan\n");
    EXPECT_EQ(inside("cat /proc/sys/net/ipv4/ip_forward"), "1\n");
    EXPECT_EQ(sb.setting("ntp_done"), "0");
    // The flash held cake. The setting now names the discipline really in use, in line with the
    // sch_sfq module loaded by devinit.
    EXPECT_EQ(sb.setting("svqos_aqd"), "sfq");
    EXPECT_EQ(sb.setting("os_version"), "58785");
    EXPECT_EQ(sb.setting("lan_ifname"), "br0");
    EXPECT_EQ(sb.setting("lan_ipaddr"), "192.168.1.1") << "factory default of a key the flash lacks";
    EXPECT_EQ(sb.setting("http_passwd"), "$1$p$pass");
    // Set only for certain board families, see VlanTwoOnEt0Families; this board must not get it.
    EXPECT_FALSE(sb.has_setting("vlan2hwname"));

    step("init_start");
    EXPECT_EQ(sb.setting("sysup"), "1");
    // The inner braces are one call with an empty argument list, not an empty record.
    EXPECT_EQ(sb.calls("startservices"), (Calls{{}}));
    const Calls handover = sb.calls("startservice_f");
    // Only looks for this one entry, since other services may be handed over as well.
    EXPECT_NE(std::find(handover.begin(), handover.end(), std::vector<std::string>{"modules_wait"}), handover.end());
    EXPECT_TRUE(Sandbox::wait_until([&] { return sb.exists("/tmp/postinit.ran"); }))
        << "/etc/postinit did not run in the background";
}

// A second devinit on a running system leaves /tmp, and the files in it, alone.
TEST_F(Boot, DevinitAgainKeepsTheLiveTmp) {
    sb.board({{"brand", "11023"}});
    step("devinit");
    // Written between the two runs, and from inside, as /tmp is by now a mount that exists only in
    // the sandbox.
    write_inside(sb, "/tmp/live", "in use");
    step("devinit");
    EXPECT_EQ(sb.read("/tmp/live"), "in use");
    // A second tmpfs on top would hide the file and add a second line here.
    EXPECT_EQ(mount_types("/tmp"), "tmpfs\n");
}

// Temporary images of commits that a power cut interrupted go at boot.
TEST_F(Boot, DevinitRemovesTemporariesOfInterruptedCommits) {
    // The commit creates the proper image, so the test can tell removing the leftover from
    // emptying the folder.
    flash({{"router_name", "r"}});
    sb.write("/etc/nvram/.nvram.img.Q7x2Lm", std::string(64 * 1024, 'x'), 0600);
    step("devinit");
    EXPECT_FALSE(sb.exists("/etc/nvram/.nvram.img.Q7x2Lm"));
    EXPECT_TRUE(sb.exists("/etc/nvram/nvram.img"));
    // The real image must still be readable after the clean-up, not merely present.
    EXPECT_EQ(sb.setting("router_name"), "r");
}

// With no oops partition in the mtd list, the settings decide: switched on with a plain number,
// switched off, and a device value with more text behind the number. The last loads nothing; it is
// not cut down to 5.
TEST_F(Boot, CrashLogModuleFollowsTheSettingsWithoutOopsPartition) {
    struct Case {
        std::map<std::string, std::string> settings;
        std::vector<std::string> loaded;
    } cases[] = {
        {{{"mtdoops", "1"}, {"mtdoops_dev", "5"}}, {"sch_sfq", "mtdoops mtddev=5"}},
        {{{"mtdoops", "0"}, {"mtdoops_dev", "5"}}, {"sch_sfq"}},
        {{{"mtdoops", "1"}, {"mtdoops_dev", "5 foo=1; reboot"}}, {"sch_sfq"}},
    };
    for (const Case &c : cases) {
        Sandbox box;
        shim_firmware_commands(box);
        box.board({{"mtd", "nvram:3"}});
        // Only sch_sfq gets a file. mtdoops is passed to insmod by name with a parameter, so it
        // shows up as its argument list.
        box.write(module_tree() + "/sch_sfq.ko", "");
        box.seed(c.settings);
        box.run({"nvram", "commit"});
        ASSERT_EQ(box.run({"service", "devinit", "start"}).status, 0);
        EXPECT_EQ(loaded_modules(box.calls("insmod")), c.loaded) << c.settings.at("mtdoops_dev");
    }
}

// Compex WP188: the boot loader's partition carries a marker and both
// ports' addresses.
TEST_F(Boot, CompexBoardTakesItsAddressesFromRedBoot) {
    sb.board({{"brand", "1"}, {"name", "Compex WP188"}, {"mtd", "RedBoot:2"}});
    // 128 KiB filled with 0xff, the state of erased flash, so that only the bytes set below carry
    // information.
    std::string redboot(0x20000, '\xff');
    // The marker sits 0x800 bytes before the end of the image, and the two addresses follow 0x10
    // and 0x18 bytes after it.
    redboot.replace(0x1F800, 4, "\x20\x02\x11\x03");
    // The length has to be given: the address starts with a zero byte, at which a plain C string
    // would already end.
    redboot.replace(0x1F810, 6, "\x00\x11\x22\xaa\xbb\xcc", 6);
    redboot.replace(0x1F818, 6, "\x00\x11\x22\xaa\xbb\xcd", 6);
    // Partition 2, as named by RedBoot:2 in the board's mtd entry; it has to be in place before
    // sysinit reads it.
    write_inside(sb, "/dev/mtdblock/2", redboot);

    RunResult r = step("sysinit");
    EXPECT_TRUE(in_order(r.err, {"Compex WP188 detected\n", "configure IXP0 to 00:11:22:AA:BB:CC\n",
                                 "configure IXP1 to 00:11:22:AA:BB:CD\n"})) << r.err;
    // Neither extra belongs to this board, so their messages must be absent.
    EXPECT_EQ(r.err.find("Load SPI Kendin Switch Driver"), std::string::npos);
    EXPECT_EQ(r.err.find("Load CF Card Driver"), std::string::npos);
    // Checks the port itself, not just the message or the setting: the address must really have
    // been applied.
    EXPECT_EQ(mac_of("ixp0"), "00:11:22:AA:BB:CC");
    EXPECT_EQ(mac_of("ixp1"), "00:11:22:AA:BB:CD");
    EXPECT_EQ(sb.setting("et0macaddr"), "00:11:22:AA:BB:CC");
    EXPECT_EQ(sb.setting("et0macaddr_safe"), "00:11:22:AA:BB:CC");
    EXPECT_NE(inside("ip -o link show ixp1").find(",UP"), std::string::npos);
}

// Same name and partition as the Compex test, but with no brand given and no marker in the image:
// the port must keep the address it had.
TEST_F(Boot, OtherBoardsIgnoreTheRedBootPartition) {
    sb.board({{"name", "Compex WP188"}, {"mtd", "RedBoot:2"}});
    write_inside(sb, "/dev/mtdblock/2", std::string(0x20000, '\0'));
    // Taken before sysinit, because the address of a veth port differs from run to run.
    const std::string before = mac_of("ixp0");
    RunResult r = step("sysinit");
    EXPECT_EQ(r.err.find("Compex WP188 detected"), std::string::npos);
    EXPECT_EQ(mac_of("ixp0"), before);
}

// The switch driver is loaded on the Gateworks family only, with the
// GW2355's own SPI driver; the CompactFlash drivers on the boards with a slot.
TEST_F(Boot, BoardExtrasFollowFamilyAndName) {
    // The three flags are the expected loads. At most one SPI driver goes with a board, and a
    // board outside brand 11023 gets none, even when its name starts with Gateworks.
    struct Case {
        const char *brand, *name;
        bool spi_gw2355, spi, cf_card;
    } cases[] = {
        {"11023", "Gateworks Avila GW2355", true, false, true},
        {"11023", "Gateworks Avila GW2348-4", false, true, true},
        {"11023", "Gateworks Avila GW2347", false, true, false},
        {"1", "Gateworks Cambria GW2358-4", false, false, true},
        {"1", "Some Board", false, false, false},
    };
    for (const Case &c : cases) {
        Sandbox box;
        shim_firmware_commands(box);
        for (const auto &m : SYSINIT_MODULES) box.write(module_tree() + "/" + m + ".ko", "");
        // The plain SPI driver is not among the GW2355's modules, so it needs a file of its own;
        // without one its absence would tell nothing about the board check.
        box.write(module_tree() + "/spi-ixp4xx.ko", "");
        box.board({{"brand", c.brand}, {"name", c.name}});
        ASSERT_EQ(box.run({"service", "sysinit", "start"}).status, 0);
        const std::vector<std::string> loaded = loaded_modules(box.calls("insmod"));
        // Compares whole names, so spi-ixp4xx is not found merely because spi-ixp4xx-gw2355 was
        // loaded.
        auto has = [&](const char *m) { return std::find(loaded.begin(), loaded.end(), m) != loaded.end(); };
        EXPECT_EQ(has("spi-ixp4xx-gw2355"), c.spi_gw2355) << c.name;
        EXPECT_EQ(has("spi-ixp4xx"), c.spi) << c.name;
        // The switch driver comes with either SPI driver and never without one.
        EXPECT_EQ(has("ks8995m"), c.spi || c.spi_gw2355) << c.name;
        EXPECT_EQ(has("pata_ixp4xx_cf"), c.cf_card) << c.name;
        EXPECT_TRUE(has("ixp4xx_wdt")) << c.name;
    }
}

TEST_F(Boot, PronghornMetroReadsTheBootConfigTwice) {
    sb.board({{"name", "ADI Engineering Pronghorn Metro"}});
    RunResult r = step("sysinit");
    EXPECT_NE(r.err.find("Pronghorn Metro detected\n"), std::string::npos);
    // Two reads of two ports; the GW2355 makes two calls in all.
    EXPECT_EQ(sb.calls("setmac").size(), 4u);
}

// An old-format settings file restored from flash: its partition is erased
// and the store committed only after a conversion that ran and succeeded.
TEST(OldSettings, PartitionIsErasedOnlyAfterASuccessfulConversion) {
    // In each case the old file is restored. What differs is whether a converter exists and how it
    // exits, and only exit status 0 may lead to the erase and the commit.
    struct Case {
        const char *name;
        const char *converter;  // the script installed as convertnvram; null: none on PATH
        bool converted;
        const char *logged;
    } cases[] = {
        {"no converter", nullptr, false, "not converted (convertnvram cannot run)"},
        {"failing converter", "#!/bin/sh\nexit 1\n", false, "not converted (convertnvram exited with 1)"},
        {"converter", "#!/bin/sh\nnvram set old_layout_converted=1\n", true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        // convertnvram gets no shim here: the first case needs it absent from PATH, and the others
        // install their own script.
        for (const char *cmd : FIRMWARE_COMMANDS)
            if (std::string(cmd) != "convertnvram") box.shim(cmd);
        if (c.converter) box.write("/sbin/convertnvram", c.converter, 0755);
        box.board({{"name", "Gateworks Avila GW2345"}});
        // Builds the archive from /x so that its paths begin with tmp/; unpacked at the root, the
        // file lands in /tmp/nvram/nvram.db. The archive takes the place of the flash partition.
        RunResult r = box.sh("mkdir -p /x/tmp/nvram /dev/mtdblock && echo old > /x/tmp/nvram/nvram.db && "
                             "tar -czf /dev/mtdblock/4 -C /x tmp");
        ASSERT_EQ(r.status, 0) << r.err;
        r = box.run({"service", "sysinit", "start"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Restoring does not depend on the conversion, so the file is there in all three cases.
        EXPECT_EQ(box.read("/tmp/nvram/nvram.db"), "old\n");
        // Erasing after a failed conversion would destroy the only lasting copy of the old
        // settings.
        EXPECT_EQ(box.calls("mtd"), c.converted ? (Calls{{"erase", "nvram"}}) : Calls{});
        // The converter only sets a key in the running store, so finding that key in the image
        // shows that the commit came after it. An absent image counts as not committed.
        const std::string image = box.read("/etc/nvram/nvram.img").value_or("");
        EXPECT_EQ(image.find("old_layout_converted") != std::string::npos, c.converted) << "committed after converting";
        if (c.logged) {
            EXPECT_TRUE(box.logged(c.logged)) << testing::PrintToString(box.log_lines());
            EXPECT_NE(r.err.find("old settings in /tmp/nvram/nvram.db not converted"), std::string::npos) << r.err;
        }
    }
}

TEST_F(Boot, HostAndDomainNames) {
    // Empty settings give the host name velmar and leave the domain alone. A value of several
    // lines is cut at the first newline, so "two\nlines" becomes "two".
    struct Case {
        const char *router_name, *wan_domain, *host, *domain;  // domain null: left as it was
    } cases[] = {
        {"edge", "corp.example", "edge", "corp.example"},
        {"", "", "velmar", nullptr},
        {"two\nlines", "d\n$(reboot)", "two", "d"},
    };
    // Linux takes at most 64 characters for either name; this has 65536.
    const std::string huge(64 * 1024, 'h');
    for (const Case &c : cases) {
        Sandbox box;
        // Read in each sandbox, because the value to be kept is whatever the sandbox started with.
        const std::string domain_before = box.sh("cat /proc/sys/kernel/domainname").out;
        box.seed({{"router_name", c.router_name}, {"wan_domain", c.wan_domain}});
        ASSERT_EQ(box.run({"service", "hostname", "start"}).status, 0);
        EXPECT_EQ(box.sh("cat /proc/sys/kernel/hostname").out, std::string(c.host) + "\n") << c.router_name;
        EXPECT_EQ(box.sh("cat /proc/sys/kernel/domainname").out,
                  c.domain ? std::string(c.domain) + "\n" : domain_before) << c.wan_domain;
    }
    // A name longer than the kernel takes leaves the names as they were.
    Sandbox box;
    const std::string host_before = box.sh("cat /proc/sys/kernel/hostname").out;
    box.seed({{"router_name", huge}, {"wan_domain", huge}});
    // A refused name does not fail the start: the status is still 0 and the old name remains.
    ASSERT_EQ(box.run({"service", "hostname", "start"}).status, 0);
    EXPECT_EQ(box.sh("cat /proc/sys/kernel/hostname").out, host_before);
}

TEST_F(Boot, LoginPromptBoardLine) {
    // Without alternate_name the board's own name is shown. Once the setting exists it wins even
    // when empty, and only its first line is used.
    const std::pair<std::map<std::string, std::string>, std::string> cases[] = {
        {{}, "Board: Gateworks Avila GW2348-4\n"},
        {{{"alternate_name", "Lab Router"}}, "Board: Lab Router\n"},
        {{{"alternate_name", ""}}, "Board: \n"},
        {{{"alternate_name", "one\nInjected: line"}}, "Board: one\n"},
    };
    for (const auto &[settings, board_line] : cases) {
        Sandbox box;
        shim_firmware_commands(box);
        box.board({{"name", "Gateworks Avila GW2348-4"}});
        box.seed(settings);
        // A second seed adds to the first; the alternate_name of the case must still be there.
        box.seed({{"router_name", "r"}, {"nvram_ver", "10"}});
        ASSERT_EQ(box.run({"service", "post_sysinit", "start"}).status, 0);
        const std::string prompt = box.read("/tmp/loginprompt").value_or("");
        // Takes everything from "Board: " to the end, so a further line after it, such as the
        // injected one, would fail the comparison. If there is no such text, substr throws and the
        // test fails.
        EXPECT_EQ(prompt.substr(prompt.find("Board: ")), board_line);
    }
}

TEST_F(Boot, VlanTwoOnEt0Families) {
    // Both brands name et0 as the hardware behind VLAN 2; the Gateworks board in the end-to-end
    // test leaves the key unset.
    for (const char *brand : {"18199", "23318"}) {
        Sandbox box;
        shim_firmware_commands(box);
        box.board({{"brand", brand}});
        box.seed({{"router_name", "r"}, {"nvram_ver", "10"}});
        ASSERT_EQ(box.run({"service", "post_sysinit", "start"}).status, 0);
        EXPECT_EQ(box.setting("vlan2hwname"), "et0") << brand;
    }
}

TEST_F(Boot, ShutdownKillsDhcpClientsAndRunsShutdownScripts) {
    // The client ignores SIGTERM, so it goes away only if the shutdown sends SIGKILL.
    const pid_t client = sb.fake_daemon("udhcpc", /*ignore_term=*/true);
    // Seeding without a commit is enough here, as no devinit mounts over /tmp in this test.
    sb.seed({{"rc_shutdown", "#!/bin/sh\necho down > /tmp/shutdown.ran\n"}});
    step("init_stop");
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(client); })) << "udhcpc survived";
    EXPECT_EQ(sb.calls("stopservices"), (Calls{{}}));
    // Read without waiting: the user's script has to be finished before init_stop returns, or the
    // router could go down in the middle of it.
    EXPECT_EQ(sb.read("/tmp/shutdown.ran"), "down\n");
}

TEST_F(Boot, RestartCopiesLazyWds) {
    // Only the general key is seeded, so the wl0_ value checked below can come from nothing but
    // the restart step.
    sb.seed({{"wl_lazy_wds", "1"}});
    step("init_restart");
    EXPECT_EQ(sb.setting("wl0_lazy_wds"), "1");
}

// Calls the function directly, without a sandbox. Names are matched whole: fq_codel_fast gets sfq
// and not fq_codel, as do cake and an empty setting.
TEST(DefaultQdisc, ChosenByTheQueueDisciplineSetting) {
    const std::pair<const char *, QdiscChoice> cases[] = {
        {"codel", {"sch_codel", "codel"}}, {"fq_codel", {"sch_fq_codel", "fq_codel"}},
        {"pie", {"sch_pie", "pie"}},       {"cake", {"sch_sfq", "sfq"}},
        {"", {"sch_sfq", "sfq"}},          {"fq_codel_fast", {"sch_sfq", "sfq"}},
    };
    for (const auto &[aqd, want] : cases) {
        const QdiscChoice got = default_qdisc_for(aqd);
        // The members are C strings, so their text is compared and not their addresses.
        EXPECT_STREQ(got.module, want.module) << aqd;
        EXPECT_STREQ(got.qdisc, want.qdisc) << aqd;
    }
}

}  // namespace
