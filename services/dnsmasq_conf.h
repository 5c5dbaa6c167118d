// Internals of the DNS and DHCP server, shared by its files (not for other
// subsystems: they use services/dns.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/utils/conf_writer.h"

inline constexpr const char *DNSMASQ_CONF = "/tmp/dnsmasq.conf";
inline constexpr const char *DNSMASQ_LEASE_SCRIPT = "/etc/lease_update.sh";
inline constexpr const char *DNSMASQ_JFFS_LEASES = "/jffs/dnsmasq.leases";
inline constexpr const char *DNSMASQ_RAM_LEASES = "/tmp/dnsmasq.leases";
// Facility of the log lines about values left out of the configuration.
inline constexpr const char *DNSMASQ_LOG = "dnsmasq";

// Facts of one start that more than one section needs.
struct DnsmasqRun {
    bool jffs_leases = false;     // the lease database lives on flash
    bool leases_changed = false;  // `static_leases` changed since it was last recorded
};

// A multi-DHCP entry that is served: field 1 "On", its interface has an
// address and a netmask in the settings.
struct MdhcpEntry {
    std::string ifname;
    std::string ipaddr;
    std::string netmask;
    std::string first;  // field 2: last octet of the first address
    std::string count;  // field 3: number of addresses
    std::string lease;  // field 4: lease time in minutes
};
std::vector<MdhcpEntry> active_mdhcp_entries();
// The entries the DNS server listens on: every one not "Off", so also those
// whose DHCP the relay forwards ("fwd").
std::vector<MdhcpEntry> listened_mdhcp_entries();

// LAN-SERVED: the server listens on the LAN even when a relay does DHCP.
bool lan_served();
// LAN-DHCP: the server hands out the LAN's addresses.
bool lan_dhcp();

// The configuration sections, each appending its lines to conf (a ConfFile
// in dnsmasq's grammar).
void dnsmasq_listen_section(ConfFile &conf);
void dnsmasq_ipv6_section(ConfFile &conf);
void dnsmasq_dhcp_section(ConfFile &conf, const DnsmasqRun &run);
void dnsmasq_static_leases(ConfFile &conf, const DnsmasqRun &run);
void dnsmasq_blocklist_section(ConfFile &conf);

// The whole "/tmp/dnsmasq.conf" text for this start.
std::string build_dnsmasq_conf(const DnsmasqRun &run);

// A setting that is a decimal number of at most 9 digits (lease times, counts).
bool decimal_text(std::string_view s);
