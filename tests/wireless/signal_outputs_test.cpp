// What the radios show on the front panel: the security LEDs of
// ses_led_control, and the GPIO beat of beep and ledtracking, on a made-up
// LED and GPIO class (a tmpfs over /sys/class). beep and ledtracking run
// until killed: each run here is spawned, watched until it printed what is
// expected (bounded waits), and killed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/wireless/radio_test_support.h"
#include "tests/wireless/wifi_test_support.h"

namespace {

using harness::Sandbox;
using wifi_test::Keys;
using wifi_test::with;
using Lines = std::vector<std::string>;

constexpr const char *PIN5 = "/sys/class/gpio/gpio5/";
constexpr const char *OUTPUT = "/tmp/signal.err";

// LEDs sec0 and sec1 (both lit) and GPIO pin 5 (an output at level 0).
void front_panel(const Sandbox &sb) {
    harness::RunResult r = sb.sh(
        "mount -t tmpfs sys /sys/class && mkdir -p /sys/class/leds/sec0 /sys/class/leds/sec1 /sys/class/gpio/gpio5 && "
        "echo 1 > /sys/class/leds/sec0/brightness && echo 1 > /sys/class/leds/sec1/brightness && "
        ": > /sys/class/gpio/export && echo out > /sys/class/gpio/gpio5/direction && "
        "echo 0 > /sys/class/gpio/gpio5/value");
    ASSERT_EQ(r.status, 0) << r.err;
}

std::string first_line(const Sandbox &sb, const std::string &path) {
    const std::string text = sb.read(path).value_or("(none)");
    return text.substr(0, text.find('\n'));
}

TEST(SesLedControl, SecurityLedsShowSecuredAccessPoints) {
    const Keys board = {{"radios", "3"}, {"led_17", "sec0"}, {"led_18", "sec1"}};
    const struct {
        const char *name;
        Keys settings;
        std::string sec0, sec1;
    } cases[] = {
        {"open access points", {{"wlan0_mode", "ap"}, {"wlan0_akm", "disabled"}, {"wlan1_mode", "ap"}}, "0", "0"},
        {"WPA2 on radio 0", {{"wlan0_mode", "ap"}, {"wlan0_akm", "psk2"}, {"wlan1_mode", "ap"}}, "1", "0"},
        {"WEP alone on a WDS access point", {{"wlan0_mode", "wdsap"}, {"wlan0_akm", "wep"}}, "1", "0"},
        {"WEP beside another word", {{"wlan0_mode", "ap"}, {"wlan0_akm", "wep 8021X"}}, "0", "0"},
        {"a station is no access point", {{"wlan0_mode", "sta"}, {"wlan0_akm", "psk2"}}, "0", "0"},
        {"a disabled radio", {{"wlan0_mode", "ap"}, {"wlan0_akm", "psk3"}, {"wlan0_net_mode", "disabled"}}, "0", "0"},
        {"a secured virtual interface of a station radio",
         {{"wlan1_mode", "sta"}, {"wlan1_vifs", "wlan1.1 wlan1.2"}, {"wlan1.2_akm", "wpa2-sha384"}},
         "0",
         "1"},
        {"radio 2 has no LED", {{"wlan2_mode", "ap"}, {"wlan2_akm", "owe"}}, "0", "0"},
    };
    for (const auto &c : cases) {
        Sandbox sb;
        sb.board(board);
        front_panel(sb);
        sb.seed(c.settings);
        radio_test::service(sb, {"ses_led_control", "start"});
        EXPECT_EQ(first_line(sb, "/sys/class/leds/sec0/brightness"), c.sec0) << c.name;
        EXPECT_EQ(first_line(sb, "/sys/class/leds/sec1/brightness"), c.sec1) << c.name;
    }
}

std::vector<std::string> words(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Starts the command in the background with debug lines on; its standard
// error goes to OUTPUT.
pid_t spawn_signal(const Sandbox &sb, const std::string &command) {
    std::vector<std::string> argv = {"sh", "-c", std::string("exec \"$0\" \"$@\" 2>") + OUTPUT, "service"};
    for (const std::string &w : words(command)) argv.push_back(w);
    return sb.spawn(argv, {{"VELMAR_DEBUG", "6"}});
}

// Waits until OUTPUT holds the lines, in this order (other lines between).
bool printed(const Sandbox &sb, const Lines &expected) {
    const bool seen = Sandbox::wait_until(
        [&] { return wifi_test::first_missing(sb.read(OUTPUT).value_or(""), expected).empty(); });
    EXPECT_TRUE(seen) << "waited for " << testing::PrintToString(expected) << ", saw:\n"
                      << sb.read(OUTPUT).value_or("(nothing)");
    return seen;
}

void stop(const Sandbox &sb, pid_t pid) {
    sb.run({"kill", "-9", std::to_string(pid)});
    EXPECT_TRUE(Sandbox::wait_until([&] { return !sb.alive(pid); })) << "pid " << pid;
}

// A client interface wlan0 associated with one peer of that signal; the
// noise of a channel without survey is -95 dBm.
Keys associated(int signal) {
    return {{"radios", "1"}, {"radio0_stations", "00:11:22:33:44:55@" + std::to_string(signal)}};
}

// The first pause of each loop, from the formulas: beep's half period
// (31 - snr) x 66 ms; ledtracking's (1000 - x x 875 / range) x 500 us with
// minimum = snr-max / 6, range = snr-max - minimum, x = snr - minimum (at
// least 0), 100 x 500 us once x reaches the range; one second before a new
// measurement where the loop has no beat.
TEST(LinkSignal, PrintedTextAndPauseByMeasuredOrTestSnr) {
    const std::string BEEP = "beep main wlan0 5 0", TRACK = "ledtracking main wlan0 5 0 60";
    const struct {
        std::string command;
        Keys board;
        Lines printed;
        long pause_us;
    } cases[] = {
        {BEEP, associated(-65), {"snr is 30, beep interval 66"}, 66000},
        {BEEP, associated(-85), {"snr is 10, beep interval 1386"}, 1386000},
        {BEEP, associated(-95), {"snr is 0, beep interval 2046"}, 2046000},
        {BEEP, associated(-64), {"snr perfect, full beep (31)"}, 1000000},
        {BEEP, associated(-100), {"snr is -5, invalid"}, 1000000},
        {TRACK + " 35", {}, {"use testsnr 35", "else"}, 281500},
        {TRACK + " 10", {}, {"use testsnr 10", "else"}, 500000},
        {TRACK + " 5", {}, {"use testsnr 5", "else"}, 500000},
        {TRACK + " 59", {}, {"use testsnr 59", "else"}, 71500},
        {TRACK + " 60", {}, {"use testsnr 60", "snr >= snr_max - snr_min"}, 50000},
        {TRACK + " -3", {}, {"use testsnr -3", "snr is -3, invalid"}, 1000000},
        {TRACK, associated(-65), {"else"}, 325000},  // measured snr 30: x = 20
        {"ledtracking main wlan0 5 0 0 7", {}, {"snr >= snr_max - snr_min"}, 50000},
    };
    for (const auto &c : cases) {
        Sandbox sb;
        sb.board(c.board);
        front_panel(sb);
        const pid_t pid = spawn_signal(sb, c.command);
        Lines expected = c.printed;
        expected.push_back(c.command.substr(0, c.command.find(' ')) + ": pause " + std::to_string(c.pause_us) + " us");
        EXPECT_TRUE(printed(sb, expected)) << c.command;
        stop(sb, pid);
    }
}

TEST(LinkSignal, WithoutAPeerBeepWaits) {
    Sandbox sb;
    sb.board({{"radios", "1"}});
    const pid_t pid = spawn_signal(sb, "beep main wlan0 5 0");
    printed(sb, {"not associated, wait 5 seconds"});
    EXPECT_EQ(sb.read(OUTPUT).value_or("").find("pause"), std::string::npos) << "no beat without a peer";
    stop(sb, pid);
}

// The levels written: beep holds the buzzer on (1 - polarity) at a perfect
// SNR; ledtracking holds the LED at polarity at or above snr-max, and
// toggles it (from polarity) below.
TEST(LinkSignal, GpioLevelsFollowThePolarity) {
    const struct {
        std::string command;
        Keys board;
        std::string before, level;  // the pin's value before and while it runs
        Lines printed;
    } cases[] = {
        {"beep main wlan0 5 0", associated(-40), "0", "1", {"snr perfect, full beep (55)"}},
        {"beep main wlan0 5 1", associated(-40), "1", "0", {"snr perfect, full beep (55)"}},
        {"ledtracking main wlan0 5 1 60 70", {}, "0", "1", {"5,1", "5,1"}},
        {"ledtracking main wlan0 5 0 60 70", {}, "1", "0", {"5,0", "5,0"}},
        {"ledtracking main wlan0 5 0 60 59", {}, "0", "", {"5,1", "5,0", "5,1"}},
    };
    for (const auto &c : cases) {
        Sandbox sb;
        sb.board(c.board);
        front_panel(sb);
        sb.write(std::string(PIN5) + "value", c.before + "\n");
        const pid_t pid = spawn_signal(sb, c.command);
        printed(sb, c.printed);
        if (!c.level.empty()) {
            const bool held =
                Sandbox::wait_until([&] { return first_line(sb, std::string(PIN5) + "value") == c.level; });
            EXPECT_TRUE(held) << c.command << ": pin at " << first_line(sb, std::string(PIN5) + "value");
        }
        stop(sb, pid);
    }
}

TEST(LinkSignal, WrongArgumentCountsPrintTheUsage) {
    Sandbox sb;
    const struct {
        std::vector<std::string> argv;
        std::string usage;
    } cases[] = {
        {{"service", "beep", "main", "wlan0", "5"}, "beep <interface> <gpio> <polarity>\n"},
        {{"service", "beep", "main", "wlan0", "5", "0", "1"}, "beep <interface> <gpio> <polarity>\n"},
        {{"service", "ledtracking", "main", "wlan0", "5", "0"}, "ledtracking <interfacex> <gpio> <polarity> <snr-max>\n"},
    };
    for (const auto &c : cases) {
        harness::RunResult r = sb.run(c.argv);
        EXPECT_EQ(r.status, 1) << c.usage;
        EXPECT_EQ(r.err, c.usage);
    }
}

}  // namespace
