// The user script hooks through the real rows in the sandbox: which scripts
// run, in which order, with which arguments, and the hidden script files
// written from settings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/harness/sandbox.h"

namespace {

using harness::Sandbox;
using harness::RunResult;

constexpr const char *RAN = "/tmp/ran";  // every test script appends a line here

// An executable script that records "<path> <arguments>".
void script(const Sandbox &sb, const std::string &path, mode_t mode = 0755) {
    // The echo leaves a space after $0 even when there are no arguments, so a plain run is
    // recorded as "/opt/etc/init.d/S05c " plus a line break. The expected texts below end in that
    // space for this reason.
    sb.write(path, "#!/bin/sh\necho \"$0 $*\" >> /tmp/ran\n", mode);
}

// A log that does not exist reads as empty. Tests compare the whole text, which checks order,
// repeats and arguments at once.
std::string ran(const Sandbox &sb) { return sb.read(RAN).value_or(""); }

void service(const Sandbox &sb, const std::string &row) {
    // ASSERT_EQ leaves only this helper, so after a failing row the calling test still goes on to
    // its own checks.
    auto r = sb.run({"service", row, "start"});
    ASSERT_EQ(r.status, 0) << row << ": " << r.err;
}

mode_t mode_of(const Sandbox &sb, const std::string &path) {
    // Zeroed first, so a failed stat reports the failure and yields mode 0 instead of stray
    // memory.
    struct stat st {};
    EXPECT_EQ(stat(sb.host_path(path).c_str(), &st), 0) << path;
    // Drops the file type bits: 0100700 for a regular file becomes 0700.
    return st.st_mode & 07777;
}

TEST(UserScripts, StartupRunsTwoDigitSScriptsInByteOrder) {
    Sandbox sb;
    // S2b has one digit, S100x has three, and K10a and rcS do not begin with S, so only S10a and
    // S05c qualify. S10a is written first but must run second.
    for (auto name : {"S10a", "S2b", "S05c", "S100x", "K10a", "rcS"}) script(sb, std::string("/opt/etc/init.d/") + name);
    script(sb, "/opt/etc/init.d/S20n", 0644);  // not executable
    script(sb, "/jffs/etc/config/S01j");        // S scripts come from /opt only

    service(sb, "run_rc_startup");
    EXPECT_EQ(ran(sb), "/opt/etc/init.d/S05c \n/opt/etc/init.d/S10a \n");
}

TEST(UserScripts, ShutdownRunsKScriptsOfEveryFolderWithoutArguments) {
    Sandbox sb;
    for (auto name : {"K10a", "K5x", "K100x", "S10a"}) script(sb, std::string("/opt/etc/init.d/") + name);
    script(sb, "/opt/etc/init.d/K20n", 0644);
    script(sb, "/jffs/etc/config/K90j");  // folder order before name order

    service(sb, "run_rc_shutdown");
    // K90j runs before K10a because its folder comes first; the numbers only order scripts within
    // one folder.
    EXPECT_EQ(ran(sb), "/jffs/etc/config/K90j \n/opt/etc/init.d/K10a \n");
}

TEST(UserScripts, SuffixScriptsRunByFolderOrderThenName) {
    Sandbox sb;
    script(sb, "/tmp/etc/config/a.wanup");
    script(sb, "/jffs/etc/config/z.wanup");
    script(sb, "/jffs/etc/config/b.wanup");
    // The suffix must end the name: this one has .wanup in the middle, and c.startup ends in
    // another suffix.
    script(sb, "/jffs/etc/config/b.wanup.bak");
    script(sb, "/jffs/etc/config/c.startup");

    service(sb, "wanup");
    EXPECT_EQ(ran(sb), "/jffs/etc/config/b.wanup \n/jffs/etc/config/z.wanup \n/tmp/etc/config/a.wanup \n");
}

// A path that does not fit the 127 characters of a script path is skipped
// (and logged); one that just fits runs.
TEST(UserScripts, OverlongPathIsSkipped) {
    Sandbox sb;
    const std::string dir = "/opt/etc/init.d/";
    // The folder takes 16 characters and "S11" takes 3, so 108 fillers make 127 and the 109 below
    // make 128.
    const std::string fits = dir + "S11" + std::string(127 - dir.size() - 3, 'f');
    // S10 sorts before S11, so the overlong path is met first and the run of the other one shows
    // that the loop goes on after a skip.
    const std::string too_long = dir + "S10" + std::string(128 - dir.size() - 3, 'l');
    ASSERT_EQ(fits.size(), 127u);
    script(sb, fits);
    script(sb, too_long);

    service(sb, "run_rc_startup");
    EXPECT_EQ(ran(sb), fits + " \n");
    EXPECT_TRUE(sb.logged("skipping " + too_long)) << testing::PrintToString(sb.log_lines());
}

struct RcScriptCase {
    // Names the case in failure output; value is the rc_startup setting and file the exact text
    // expected on disk.
    const char *what;
    std::string value;
    std::string file;
};

TEST(UserScripts, RcStartupIsWrittenAsAnExecutableScriptAndRun) {
    // The first value has no final line break and the file must not gain one. The third already
    // starts with "#!", so no second interpreter line may be put in front.
    const RcScriptCase cases[] = {
        {"shebang added", "echo one >> /tmp/ran", "#!/bin/sh\necho one >> /tmp/ran"},
        {"carriage returns dropped", "echo one >> /tmp/ran\r\necho two >> /tmp/ran\r\n",
         "#!/bin/sh\necho one >> /tmp/ran\necho two >> /tmp/ran\n"},
        {"own interpreter line kept", "#!/bin/sh -e\necho one >> /tmp/ran\n", "#!/bin/sh -e\necho one >> /tmp/ran\n"},
    };
    for (const RcScriptCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A new sandbox for each case, so neither the script nor the log of an earlier case can
        // satisfy the checks.
        Sandbox sb;
        sb.seed({{"rc_startup", c.value}});
        service(sb, "run_rc_startup");
        EXPECT_EQ(sb.read("/tmp/.rc_startup").value_or("(none)"), c.file);
        EXPECT_EQ(mode_of(sb, "/tmp/.rc_startup"), 0700u);
        // Only the start is compared, since the second case also appends "two".
        EXPECT_TRUE(ran(sb).starts_with("one\n")) << ran(sb);
    }
}

TEST(UserScripts, EmptyRcShutdownKeepsTheEarlierScript) {
    Sandbox sb;
    // The rc_shutdown setting is not seeded here, so the start has nothing to write and must
    // neither empty nor remove this file before running it.
    sb.write("/tmp/.rc_shutdown", "#!/bin/sh\necho earlier >> /tmp/ran\n", 0700);
    service(sb, "run_rc_shutdown");
    EXPECT_EQ(ran(sb), "earlier\n");
}

TEST(UserScripts, RcUsbGetsReasonAndDeviceWhichAreThenUnset) {
    Sandbox sb;
    // The script prints its arguments and its environment, so one line shows that both values
    // arrive both ways.
    sb.seed({{"rc_usb", "echo \"usb $1 $2 env $USB_REASON $USB_DEV\" >> /tmp/ran"},
             {"usb_reason", "blockdev_add"}, {"usb_dev", "sda1"}});
    service(sb, "run_rc_usb");
    EXPECT_EQ(ran(sb), "usb blockdev_add sda1 env blockdev_add sda1\n");
    EXPECT_FALSE(sb.has_setting("usb_reason"));
    EXPECT_FALSE(sb.has_setting("usb_dev"));

    // Without an rc_usb script the two settings must still be cleared.
    Sandbox no_script;
    no_script.seed({{"usb_reason", "blockdev_remove"}, {"usb_dev", "sdb"}});
    service(no_script, "run_rc_usb");
    EXPECT_FALSE(no_script.has_setting("usb_reason"));
    EXPECT_FALSE(no_script.has_setting("usb_dev"));
}

// The storage event's own reason and mount point win over the settings,
// which a later event may have overwritten meanwhile.
TEST(UserScripts, RcUsbTakesTheEventsReasonFromTheEnvironment) {
    Sandbox sb;
    sb.seed({{"rc_usb", "echo \"usb $1 $2 env $USB_REASON $USB_DEV\" >> /tmp/ran"},
             {"usb_reason", "blockdev_remove"}, {"usb_dev", "/mnt"}});
    // Both values differ from the seeded ones, so the recorded line shows which source was used.
    RunResult r = sb.run({"service", "run_rc_usb", "start"},
                         {{"USB_REASON", "blockdev_add"}, {"USB_DEV", "/mnt/discsda"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ran(sb), "usb blockdev_add /mnt/discsda env blockdev_add /mnt/discsda\n");
}

TEST(UserScripts, ModulesWaitRunsTheBootScriptsInOrder) {
    Sandbox sb;
    // Written in the reverse of the expected run order, so creation order cannot make the test
    // pass.
    for (auto rcs : {"/mmc/etc/init.d/rcS", "/jffs/etc/init.d/rcS", "/opt/etc/init.d/rcS", "/etc/init.d/rcS"})
        script(sb, rcs);
    script(sb, "/tmp/etc/config/x.startup");
    script(sb, "/opt/etc/init.d/S50last");
    sb.seed({{"rc_startup", "echo rc_startup >> /tmp/ran"}, {"rc_custom", "echo custom >> /tmp/ran\r\n"}});

    service(sb, "modules_wait");
    EXPECT_EQ(ran(sb),
              "/etc/init.d/rcS \n/opt/etc/init.d/rcS \n/jffs/etc/init.d/rcS \n/mmc/etc/init.d/rcS \n"
              "/tmp/etc/config/x.startup \nrc_startup\n/opt/etc/init.d/S50last \n");
    // rc_custom is provided as it stands, not run.
    EXPECT_EQ(sb.read("/tmp/.rc_custom").value_or("(none)"), "echo custom >> /tmp/ran\r\n");
    // Unlike rc_startup, the text keeps its carriage return and gets no interpreter line, yet the
    // file mode is the same.
    EXPECT_EQ(mode_of(sb, "/tmp/.rc_custom"), 0700u);
}

}  // namespace
