// Row functions that do nothing by design: the service has nothing to undo
// (or to do) on this build, but the row offers the command.
#include "services/storage.h"
#include "services/vpn.h"

void stop_gen_radius_cert() {}
void stop_hotplug_usb() {}
