// Front-panel LEDs through the kernel's LED class: the board description
// names the LED ("led_<n>=<kernel name>"), /sys/class/leds/<name>/brightness
// switches it. "On" is the LED's max_brightness (1 when the file cannot be read).
#include "platform/utils/led.h"

#include <string>

#include "platform/board/board.h"
#include "platform/utils/files.h"

namespace {

constexpr const char *LED_CLASS_DIR = "/sys/class/leds/";

std::string on_value(const std::string &dir) {
    std::optional<std::string> max = read_file((dir + "max_brightness").c_str());
    if (!max)
        return "1";
    std::string value = max->substr(0, max->find_first_of(" \n"));
    return value.empty() || value == "0" ? "1" : value;
}

}  // namespace

void led_control(int led, int action) {
    if (action != LED_ON && action != LED_OFF)
        return;
    std::string name = board_get(("led_" + std::to_string(led)).c_str());
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return;
    std::string dir = LED_CLASS_DIR + name + "/";
    std::string value = action == LED_ON ? on_value(dir) : "0";
    writeproc((dir + "brightness").c_str(), value.c_str());
}
