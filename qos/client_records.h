// The per-client lists of the settings, read and checked: `svqos_macs`,
// `svqos_ips`, `svqos_devs`. A record that does not give its values or whose
// values fail a check is skipped with a log line; the next one still counts.
#pragma once

#include <string>
#include <vector>

// The four numbers every client record passes to add_client_classes: the
// limits up, down and on the LAN side (kbit/s, 0 for none) and a level.
struct ClientLimits {
    int up = 0, down = 0, lan = 0, level = 0;
};

struct ClientRecord {
    std::string who;  // MAC address, IPv4 address or network, or interface
    ClientLimits limits;
    std::string service;  // interfaces only: the service named, "" for none
};

// "MAC N1 N2 LABEL N3 N4 |" (the label is not used).
std::vector<ClientRecord> client_macs();
// "ADDRESS N1 N2 N3 N4 |".
std::vector<ClientRecord> client_ips();
// "INTERFACE N1 N2 N3 N4 [SERVICE] |"; "none" (or no service) for none.
std::vector<ClientRecord> client_devs();
