// Row functions that do nothing by design: the service has nothing to undo
// (or to do) on this build, but the row offers the command.
#include "wireless/wireless.h"

void stop_radio_off() {}
void stop_radio_off_0() {}
void stop_radio_off_1() {}
void stop_radio_off_2() {}
void stop_radio_on() {}
void stop_radio_on_0() {}
void stop_radio_on_1() {}
void stop_radio_on_2() {}
