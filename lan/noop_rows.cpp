// Row functions that do nothing by design: the service has nothing to undo
// (or to do) on this build, but the row offers the command.
#include "lan/lan.h"

void stop_hotplug_net() {}
