// Row functions that do nothing by design: the service has nothing to undo
// (or to do) on this build, but the row offers the command.
#include "wan/wan.h"

void stop_force_to_dial() {}
