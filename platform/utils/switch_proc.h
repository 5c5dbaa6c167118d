// The control files of a built-in Ethernet switch: "/proc/switch/<if>/...".
//
// VELMAR_SWITCH_DIR names another folder in place of "/proc/switch" (tests:
// a PC's procfs has no switch, and nothing can be created under /proc).
#pragma once

#include <string>

// switch_proc_path("eth0/vlan/1/ports") = "/proc/switch/eth0/vlan/1/ports".
std::string switch_proc_path(const std::string &below);

// Logical switch port p (0 to 5) is physical port map[p]: the board's
// "switch_port_map" (six numbers 0 to 8, blank-separated) when it has one,
// otherwise 0 1 2 3 4 5.
void getPortMapping(int map[6]);
