// Internals of the dynamic-DNS service, shared by its files (other
// subsystems use services/dns.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/utils/conf_writer.h"

inline constexpr const char *DDNS_DIR = "/tmp/ddns";
inline constexpr const char *DDNS_CONF = "/tmp/ddns/inadyn.conf";
inline constexpr const char *DDNS_LOG_FILE = "/tmp/ddns/ddns.log";
inline constexpr const char *DDNS_PIDFILE = "/var/run/inadyn.pid";
inline constexpr const char *DDNS_FACILITY = "ddns";

// One row of the provider table, indexed by `ddns_enable` (1 to 65).
struct DdnsProvider {
    const char *ipv4;  // the daemon's provider identifier for IPv4 updates, or null
    const char *ipv6;  // the same for IPv6 updates, or null
    bool password_only = false;   // the account is a token given as password
    bool fixed_password = false;  // the provider takes a fixed password (`ddns_fixed_passwd`)
    bool ipv6_replaces = false;   // with IPv6 on, only the IPv6 section is written
    const char *period = "600";   // seconds between address checks
};
// The row for number n; null when n is out of range or names no provider.
const DdnsProvider *ddns_provider(int n);
inline constexpr int DDNS_CUSTOM = 5;  // server and path from settings

// Key and file names worked out from `ddns_enable` and the settings.
struct DdnsNames {
    int number = 0;
    const DdnsProvider *provider = nullptr;
    std::string username_key, passwd_key, hostname_key, wildcard_key;
    bool ipv6 = false;       // an IPv6 section is written
    bool ipv6_only = false;  // ... and no IPv4 section
    std::string cache4, cache6;  // the daemon's address caches ("" when none)
};
// nullopt when `ddns_enable` is not 1 to 65 or names no provider.
std::optional<DdnsNames> ddns_names();

// Adds the provider sections of "/tmp/ddns/inadyn.conf" (with the user-agent
// line before them) to conf; false when a value cannot be written safely
// (logged), and then the file must not be written.
bool inadyn_provider_sections(ConfFile &conf, const DdnsNames &names);

// The settings copied after a successful update, {setting, copy}.
struct DdnsCopy {
    std::string key;
    const char *copy;
};
std::vector<DdnsCopy> ddns_copies(const DdnsNames &names);
