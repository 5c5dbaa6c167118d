// Firewall: the rule-file builder, NAT and port forwarding, access restrictions,
// router access rules, the forwarding fast path.
//
// Functions of the service table rows (start_NAME, stop_NAME, restart_NAME,
// NAME_main) that this subsystem provides.
#pragma once

#include <string>

int filter_main(int argc, char **argv);
int filtersync_main(int argc, char **argv);
void start_firewall();
void stop_firewall();
void start_sfe();
void stop_sfe();

// The firewall lock "/tmp/.fw_lock": serialises firewall builds, stops and the
// `filter` command. Waits at most 10 s for another holder, then goes on
// without it (logged). The kernel releases it when its holder exits.
void firewall_lock();
void firewall_unlock();

// The address range first..last as the minimal list of CIDR blocks, each
// followed by a blank ("192.168.1.10/31 192.168.1.12/30 ..."); "" when an
// address does not parse or first is above last.
std::string range_to_cidrs(const char *first, const char *last);
