// What the hotspot's files share: their paths, the checks of the values they
// take from the settings, and the writers the row calls in order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/utils/conf_writer.h"

inline constexpr const char *CHILLI_LOG = "chilli";
inline constexpr const char *CHILLI_DIR = "/tmp/chilli";
inline constexpr const char *CHILLI_CONF = "/tmp/chilli/chilli.conf";
inline constexpr const char *HOTSS_CONF = "/tmp/chilli/hotss.conf";
inline constexpr const char *CHILLI_USERS = "/tmp/chilli/fonusers.local";
inline constexpr const char *CHILLI_IP_UP = "/tmp/chilli/ip-up.sh";
inline constexpr const char *CHILLI_IP_DOWN = "/tmp/chilli/ip-down.sh";
inline constexpr const char *CHILLI_CON_DIR = "/jffs/etc/chilli";
inline constexpr const char *CHILLI_CON_UP = "/jffs/etc/chilli/con-up.sh";
inline constexpr const char *CHILLI_CON_DOWN = "/jffs/etc/chilli/con-down.sh";

// Checks of what the daemon's files take from the settings. The daemon reads
// a value as one word up to a blank, a quote or a comment sign, so a value
// that is no such word is left out (logged by the caller's line helper).
bool chilli_word(std::string_view value);        // printable, no blank, '"', '\'' or '#'
bool chilli_host(std::string_view value);        // a host name or a dotted IPv4 address
bool chilli_url(std::string_view value);         // "http://" or "https://" and a word
bool chilli_network(std::string_view value);     // "ADDRESS/BITS" or "ADDRESS/NETMASK"
bool chilli_dns_usable(std::string_view value);  // a dotted IPv4 address other than 0.0.0.0
bool hotss_id(std::string_view value);           // 1-63 letters, digits, '.', '-', '_'
// A walled-garden list ("host,address,network", each optionally ":port"):
// the valid entries joined by ","; every other entry is logged as setting
// and left out.
std::string chilli_allowed_list(std::string_view list, const char *setting);
// A comma list of domains (each may start with "."): the valid ones joined by
// ","; every other one is logged as setting and left out.
std::string chilli_domain_list(std::string_view list, const char *setting);

// "directive value" when check accepts the value; a value it refuses is left
// out with a log line naming the setting (an empty value, where allow_empty,
// gives the directive with nothing after it, as the daemon has always got).
void chilli_checked_line(ConfFile &conf, const char *directive, std::string_view value, const char *setting,
                         bool (*check)(std::string_view), bool allow_empty = false);
// The "uamdomain" lines of a blank-separated domain list (each word cut at
// 63 characters; a word that is no domain is left out with a log line).
void chilli_uamdomain_lines(ConfFile &conf, const char *setting);
// "dns1"/"dns2" lines of the first two words of a blank-separated address
// list (a word that is no address is left out); false when the list is empty
// or "0.0.0.0" (nothing written then).
bool chilli_dns_list_lines(ConfFile &conf, const char *setting);

// The interface a script names: the setting when it is an interface name,
// else nothing (logged).
std::optional<std::string> chilli_script_ifname(const char *setting);

// ip-up.sh and ip-down.sh (0700); false when one could not be written.
bool write_chilli_scripts();
// The connect and disconnect scripts on persistent storage, made when missing.
void write_chilli_con_scripts();
// The plain mode's "/tmp/chilli/fonusers.local" and "/tmp/chilli/chilli.conf".
void write_chilli_plain_conf(bool persistent);
// The provider mode: settings it switches, the registration, "/tmp/chilli/hotss.conf".
void write_hotss_conf(bool persistent);
