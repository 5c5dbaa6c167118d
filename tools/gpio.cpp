// gpio: read, watch or drive one GPIO pin from a script.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/utils/gpio.h"
#include "platform/utils/ipv4.h"
#include "tools/tools.h"

namespace {

// The highest GPIO number the kernel hands out.
constexpr long MAX_PIN = 0x7fffff;
// Between two readings while watching: a pin's level is a person's button or
// a slow signal, and a loop without a pause would take the whole CPU.
constexpr long POLL_PAUSE_NS = 10 * 1000 * 1000;

int usage(const char *name) {
    fprintf(stderr, "%s <poll | enable | disable> <pin>\n", name);
    return 1;
}

// Prints the level whenever it differs from the last one printed; never
// returns (the user ends it).
[[noreturn]] void poll_pin(int pin) {
    int shown = -1;
    const timespec pause{0, POLL_PAUSE_NS};
    for (;;) {
        int level = get_gpio(pin);
        if (level >= 0 && level != shown) {
            printf("%02X\n", level);
            fflush(stdout);
            shown = level;
        }
        nanosleep(&pause, nullptr);
    }
}

int drive_pin(int pin, int level) {
    if (set_gpio(pin, level) == 0) return 0;
    fprintf(stderr, "gpio: cannot set pin %d\n", pin);
    return 1;
}

}  // namespace

int gpio_main(int argc, char **argv) {
    if (argc != 3 || !sv_valid_range(argv[2], 0, MAX_PIN)) return usage(argv[0]);
    int pin = atoi(argv[2]);
    const char *command = argv[1];
    if (strcmp(command, "poll") == 0 || strcmp(command, "init") == 0) {
        if (get_gpio(pin) < 0) {
            fprintf(stderr, "gpio: cannot read pin %d\n", pin);
            return 1;
        }
        if (command[0] == 'p') poll_pin(pin);
        return 0;
    }
    if (strcmp(command, "enable") == 0) return drive_pin(pin, 1);
    if (strcmp(command, "disable") == 0) return drive_pin(pin, 0);
    return 0;
}
