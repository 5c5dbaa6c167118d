// GPIO pins through the kernel's sysfs GPIO class ("/sys/class/gpio"). A pin
// is the kernel's global GPIO number, as the board's pins are numbered; a pin
// not exported yet is exported on first use ("export" file) and stays so.
#pragma once

// The current level (0 or 1) of the pin, read from "gpio<pin>/value" whatever
// its direction (the direction is left alone, so reading an output pin does
// not release what it drives); -1 when the pin cannot be read.
int get_gpio(int pin);
// Drives the pin to level (0, or 1 for any other value): an output pin gets
// the value written, any other pin is made an output at that level in one
// step ("high"/"low" into "direction", no glitch). 0, or -1 on failure.
int set_gpio(int pin, int level);
