// Checks for the values that reach the IPv6 daemons' files: what the DHCPv6
// peer sent (the state script's environment) and the settings that end up
// inside a statement. A value that is not what it should be never reaches
// a file; what is dropped is logged under the given facility.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wan {

// The IPv6 addresses (inet_pton) of a blank-separated list, joined by one
// blank; every other entry is dropped and logged, naming what.
std::string ipv6_address_list(std::string_view list, const char *facility, const char *what);
// The same for domain names (valid_hostname).
std::string domain_name_list(std::string_view list, const char *facility, const char *what);
// An even number of hexadecimal digits as bytes joined by ':' ("0a1b" gives
// "0a:1b"); nullopt for anything else (no digits, an odd count, other characters).
std::optional<std::string> hex_byte_pairs(std::string_view hex);
// Bytes as two-digit upper-case hexadecimal numbers, each after a ':'.
std::string colon_hex_bytes(std::string_view bytes);
// A decimal number within [low, high] as the setting holds it, nullopt otherwise.
std::optional<int> setting_in_range(const char *key, int low, int high);

}  // namespace wan
