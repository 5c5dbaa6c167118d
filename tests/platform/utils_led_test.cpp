// LEDs: a private mount namespace puts a made-up LED class over /sys/class.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cstring>

#include "platform/utils/led.h"
#include "tests/platform/utils_test_support.h"

using utils_test::run_in_child;
using utils_test::slurp;
using utils_test::spit;
using utils_test::TempDir;

namespace {

// Drives led_control in a child process with its own mount namespace, where a tmpfs covers
// /sys/class and plain files stand for the LEDs. After the calls it reads both brightness files
// back into one string, and the number of entries in the LED folder ends it. A write to the wrong
// LED, or a new entry made for LED 3, would thus change the single string compared at the end.
TEST(Led, SwitchesTheLedTheBoardNamesAndNothingElse) {
    TempDir tmp;
    spit(tmp / "board", "led_1=velmar:green:wan\nled_2=velmar:red:diag\n");
    auto r = run_in_child([&] {
        // The root is made private before the tmpfs goes on: under shared propagation the new
        // mount would otherwise reach the parent namespace and hide the real /sys/class there.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/sys/class", "tmpfs", 0, "size=1m") != 0)
            return std::string("mount namespace failed: ") + strerror(errno);
        setenv("VELMAR_BOARD_FILE", (tmp / "board").c_str(), 1);
        const std::string wan = "/sys/class/leds/velmar:green:wan/", diag = "/sys/class/leds/velmar:red:diag/";
        std::filesystem::create_directories(wan);
        std::filesystem::create_directories(diag);
        spit(wan + "max_brightness", "255\n");
        spit(wan + "brightness", "0\n");
        spit(diag + "brightness", "0\n");  // no max_brightness: "on" is 1

        std::string seen;
        auto look = [&] { seen += slurp(wan + "brightness") + "," + slurp(diag + "brightness") + " "; };
        led_control(1, LED_ON);
        look();
        led_control(2, LED_ON);
        look();
        led_control(1, LED_OFF);
        look();
        led_control(3, LED_ON);  // the board has no LED 3
        led_control(2, 7);       // not an action
        look();
        return seen + std::to_string(std::distance(std::filesystem::directory_iterator("/sys/class/leds"), {}));
    });
    // The newline in the first pair is the one diag was seeded with, so led_control had not
    // touched that file yet. Files it has written hold the bare number.
    EXPECT_EQ(r.report, "255,0\n 255,1 0,1 0,1 2");
}

}  // namespace
