// Internals of the RADIUS server, shared by its files (other subsystems use
// services/vpn.h).
#pragma once

#include <string>

// The installed configuration tree, and the server's own copy on flash.
inline constexpr const char *RADIUS_STOCK_DIR = "/etc/freeradius";
inline constexpr const char *RADIUS_DIR = "/jffs/etc/freeradius";
// Facility of the server's log lines (the daemon's process name).
inline constexpr const char *RADIUS_LOG = "radiusd";
inline constexpr const char *RADIUS_DEFAULT_PASSPHRASE = "tulipmoz";

// The settings a start uses, with their defaults.
struct RadiusSettings {
    std::string port;        // radius_port
    std::string passphrase;  // radius_passphrase
    std::string common;      // radius_common
    std::string hostname;    // wan_hostname
};
RadiusSettings radius_settings();

// The files of the flash copy, each from its stock file or the databases.
// The site's authentication listeners on the port (the accounting ones keep
// theirs).
void write_radius_site(const RadiusSettings &s);
// The EAP module with the key passphrase and the server's name.
void write_radius_eap(const RadiusSettings &s);
// clients.conf and the users file from the platform's databases; false when
// a file could not be written (a database that does not load writes nothing
// and is no failure).
bool write_radius_clients();
bool write_radius_users();

// The site file's text with "port = 0" set to port in the listen sections
// of type auth only.
std::string radius_site_with_port(const std::string &site, const std::string &port);
