// gpio on a made-up sysfs GPIO class: a tmpfs over /sys/class holds pin 5
// (exported, an input at level 0) and the export file, so reading, driving,
// exporting and watching are seen in the files the kernel would change.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/sandbox.h"

namespace {

constexpr const char *PIN5 = "/sys/class/gpio/gpio5/";

class GpioCommand : public ::testing::Test {
protected:
    void SetUp() override {
        harness::RunResult r = sb.sh(
            "mount -t tmpfs gpio /sys/class && mkdir -p /sys/class/gpio/gpio5 && : > /sys/class/gpio/export && "
            "echo 0 > /sys/class/gpio/gpio5/value && echo in > /sys/class/gpio/gpio5/direction");
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::string pin5(const char *file) const { return sb.read(std::string(PIN5) + file).value_or("(missing)"); }
    harness::Sandbox sb;
};

TEST_F(GpioCommand, EnableMakesAnInputAnOutputAtLevelOne) {
    harness::RunResult r = sb.run({"gpio", "enable", "5"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pin5("direction"), "high");
}

TEST_F(GpioCommand, DriveAnOutputThroughItsValue) {
    sb.write(std::string(PIN5) + "direction", "out\n");
    for (auto [command, level] : {std::pair{"enable", "1"}, std::pair{"disable", "0"}}) {
        harness::RunResult r = sb.run({"service", "gpio", "main", command, "5"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(pin5("value"), level) << command;
        EXPECT_EQ(pin5("direction"), "out\n") << command;
    }
}

TEST_F(GpioCommand, InitReadsOncePrintsNothingAndLeavesThePin) {
    harness::RunResult r = sb.run({"gpio", "init", "5"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(pin5("direction"), "in\n");
}

TEST_F(GpioCommand, PinNotExportedIsExportedAndUnreadablePinFails) {
    // The made-up class cannot create gpio9 as the kernel would: the pin stays unreadable.
    harness::RunResult r = sb.run({"gpio", "init", "9"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "gpio: cannot read pin 9\n");
    EXPECT_EQ(sb.read("/sys/class/gpio/export").value_or(""), "9");
    r = sb.run({"gpio", "disable", "9"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "gpio: cannot set pin 9\n");
}

TEST_F(GpioCommand, PollPrintsTheFirstLevelThenOnlyChanges) {
    sb.spawn({"sh", "-c", "exec gpio poll 5 > /tmp/poll.out"});
    auto output_is = [&](const std::string &want) {
        bool ok = harness::Sandbox::wait_until([&] { return sb.read("/tmp/poll.out").value_or("") == want; });
        EXPECT_TRUE(ok) << "waited for\n" << want << "saw\n" << sb.read("/tmp/poll.out").value_or("(no file)");
        return ok;
    };
    ASSERT_TRUE(output_is("00\n"));
    sb.write(std::string(PIN5) + "value", "1\n");
    ASSERT_TRUE(output_is("00\n01\n"));
    // The same level again is no change; the next change is printed after it.
    sb.write(std::string(PIN5) + "value", "1\n");
    sb.write(std::string(PIN5) + "value", "0\n");
    ASSERT_TRUE(output_is("00\n01\n00\n"));
}

}  // namespace
