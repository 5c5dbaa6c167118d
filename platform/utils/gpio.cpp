/*
 * Reads and drives pins through small text files. Both public calls start with pin_dir, which
 * exports the pin if needed and yields its folder, or an empty string that they turn into -1.
 */
#include "platform/utils/gpio.h"

#include <string>

#include "platform/utils/files.h"

namespace {

constexpr const char *GPIO_CLASS_DIR = "/sys/class/gpio/";

// "gpio<pin>/" of an exported pin; "" when the pin is no pin or cannot be
// exported.
std::string pin_dir(int pin) {
    if (pin < 0) return {};
    std::string number = std::to_string(pin), dir = GPIO_CLASS_DIR + ("gpio" + number) + "/";
    // The result of the export is not looked at; whether the folder exists afterwards decides.
    if (!f_exists(dir.c_str())) writeproc((std::string(GPIO_CLASS_DIR) + "export").c_str(), number.c_str());
    return f_exists(dir.c_str()) ? dir : "";
}

}  // namespace

int get_gpio(int pin) {
    std::string dir = pin_dir(pin);
    if (dir.empty()) return -1;
    std::optional<std::string> value = read_file((dir + "value").c_str());
    // Only the first character counts, so the line end after the digit does no harm.
    if (!value || value->empty() || ((*value)[0] != '0' && (*value)[0] != '1')) return -1;
    return (*value)[0] - '0';
}

int set_gpio(int pin, int level) {
    std::string dir = pin_dir(pin);
    if (dir.empty()) return -1;
    std::optional<std::string> direction = read_file((dir + "direction").c_str());
    // A pin whose direction cannot be read takes the other path and is set through "direction".
    if (direction && direction->starts_with("out")) return writeproc((dir + "value").c_str(), level ? "1" : "0");
    return writeproc((dir + "direction").c_str(), level ? "high" : "low");
}
