// The files of the routing suite's daemons, built from the settings.
//
// Every value from the settings or the interfaces is checked by type before
// it becomes part of a line (names, addresses, netmasks, numbers, AS numbers,
// RIP versions); a bad one is left out with a log line, so a setting can add
// no directive ("log file", "password", a second "router" section). The
// users' own texts (`<daemon>_conf` with `<daemon>_copt` 1) are written as
// given: that is their purpose.
#pragma once

#include <optional>
#include <string>

constexpr const char *QUAGGA_FACILITY = "zebra";

// The zebra file: "log file" first when the custom flag and `zebra_log` are
// on, then the raw `zebra_conf`.
std::string zebra_conf_text();

// A daemon's own file; wanface is the WAN face ("" when there is none).
// nullopt when the file cannot be built (a BGP router without its own AS).
std::optional<std::string> ospfd_conf_text(const std::string &wanface);
std::optional<std::string> ospf6d_conf_text(const std::string &wanface);
std::optional<std::string> bgpd_conf_text(const std::string &wanface);
std::optional<std::string> ripd_conf_text(const std::string &wanface);

// Helpers the builders share (quagga_values.cpp).
namespace quagga {
// An address the router has: neither empty nor "0.0.0.0", and dotted IPv4
// (a value that is no address is logged, naming the setting).
bool address_set(const std::string &value, const char *what);
// A network line's address/prefix, when both the address and the netmask hold.
std::optional<std::string> prefix_of(const std::string &addr, const std::string &netmask, const char *what);
// A whole decimal number (a leading '-' too), nullopt otherwise.
std::optional<long> whole_number(std::string_view text);
// The WAN face when it is an interface name, else "".
std::string checked_wanface(const std::string &wanface);
// The setting as an interface name; "" (logged when not empty) otherwise.
std::string ifname_setting(const char *key);
}  // namespace quagga
