// Kernel bridge control: bridges and their ports through the bridge ioctls,
// spanning-tree and per-port values through the bridge's sysfs attributes.
//
// Names are checked (valid interface names only) before they reach a path or
// an ioctl. Every function returns 0 on success and -1 on failure, with a log
// line (facility "bridge") saying what the kernel refused.
#pragma once

#include <string>

// Creates a bridge; an existing bridge of that name counts as success.
int br_add_bridge(const char *br);
// Takes the bridge down and deletes it.
int br_del_bridge(const char *br);
// Adds / removes a port; a port already in that bridge counts as added.
int br_add_interface(const char *br, const char *port);
int br_del_interface(const char *br, const char *port);

// Bridge values: spanning tree on (1) or off (0); maximum age and forward
// delay in seconds; bridge priority.
int br_set_stp_state(const char *br, int on);
int br_set_bridge_max_age(const char *br, int seconds);
int br_set_bridge_forward_delay(const char *br, int seconds);
int br_set_bridge_prio(const char *br, int prio);

// Port values; the port must be a member of br.
int br_set_port_prio(const char *br, const char *port, int prio);
int br_set_port_hairpin(const char *br, const char *port, int on);
int br_set_path_cost(const char *br, const char *port, int cost);
// Every port of a Linux bridge takes part in its spanning tree; the kernel has
// no switch to leave one port out. on=1 is that state (success); on=0 cannot
// be done here and is refused with a log line.
int br_set_port_stp(const char *br, const char *port, int on);

// The bridge a port is a member of ("" if none). (isbridge: iflist.h.)
std::string br_port_master(const char *port);
