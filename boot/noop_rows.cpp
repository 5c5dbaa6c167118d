// Row functions that do nothing by design: the service has nothing to undo
// (or to do) on this build, but the row offers the command.
#include "boot/boot.h"

void stop_conntrack() {}
void stop_drivers() {}
void stop_hwmon() {}
