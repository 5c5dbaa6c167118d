// Name and address services: the DNS and DHCP server, dynamic DNS.
//
// Functions of the service table rows (start_NAME, stop_NAME, restart_NAME,
// NAME_main) that this subsystem provides.
#pragma once

#include <string>

int checkwanip_main(int argc, char **argv);
int ddns_success_main(int argc, char **argv);
void start_ddns();
void stop_ddns();
void start_dns_clear_resolv();
void stop_dns_clear_resolv();
int restart_dns_main(int argc, char **argv);
void start_dnsmasq();
void stop_dnsmasq();
void restart_dnsmasq();

// Not rows; called by other subsystems too.

// Rebuilds "/tmp/hosts" with the router's own names (LAN bring-up calls it).
void write_hosts_file();
// Adds "ADDRESS<tab>NAME" to "/tmp/hosts" unless the name is listed already;
// with_domain appends `lan_domain` to the name. A name or address that is
// not one (line breaks, blanks, shell characters) is refused and logged.
void append_hosts_entry(const char *name, const char *address, bool with_domain);
// Field (0 interface, 1 "On"/"Off"/"fwd", 2 first host number, 3 count,
// 4 lease minutes) of multi-DHCP entry `entry` of `mdhcpd`; "" when the entry
// or the field is missing, except field 4, which defaults to "3660".
std::string get_mdhcp_field(int field, int entry);
