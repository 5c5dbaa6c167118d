// The DUID files of the DHCPv6 client and server: the link-layer DUID made
// from a hardware address, in the file layout both daemons read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wan {

constexpr const char *DHCP6C_DUID_FILE = "/var/dhcp6c_duid";
constexpr const char *DHCP6S_DUID_FILE = "/var/dhcp6s_duid";

// The file's 12 bytes: the DUID's length (10) as a 16-bit number in the
// host's byte order, then DUID type 3 (link-layer address) and hardware type
// 1 (Ethernet) as 16-bit network-order numbers, then the 6-byte address.
// nullopt when mac is no hardware address.
std::optional<std::string> duid_file_bytes(std::string_view mac);
// Deletes path, then writes it from mac when that parses.
void write_duid_file(const char *path, std::string_view mac);

}  // namespace wan
