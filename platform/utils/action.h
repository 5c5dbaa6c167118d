// Whether the web interface is applying settings right now. Event handlers
// that would fight with that apply (DHCP and PPP events) drop their event.
#pragma once

// The web interface writes the decimal pid of the process applying settings
// into this file and removes it when done.
constexpr const char *ACTION_FILE = "/tmp/.action";

// Non-zero while ACTION_FILE names a live process. A file left behind by a
// process that is gone (or holding no pid) does not count.
int check_action();
