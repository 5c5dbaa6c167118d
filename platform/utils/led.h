// Front-panel LEDs. The board description maps LED numbers to kernel LED
// names ("led_<n>=<name>"); a board without that entry has no such LED and the
// call does nothing.
#pragma once

enum { LED_ON = 0, LED_OFF = 1 };  // the callers' action words

void led_control(int led, int action);
