// Hardware (MAC) addresses: text forms, arithmetic, and the addresses of
// network interfaces (SIOCGIFHWADDR / SIOCSIFHWADDR).
//
// Address texts are six two-digit hexadecimal numbers joined by ':'; the
// functions here write them in upper case.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

using EtherAddr = std::array<unsigned char, 6>;

// "00:11:22:aa:bb:cc" (':' or '-' between the groups) or twelve hex digits
// without separators; nullopt for anything else.
std::optional<EtherAddr> ether_atoe(std::string_view text);
std::string ether_etoa(const EtherAddr &addr);

// Raise / lower the address by one, in place, carrying across all six bytes.
// A text that is no address is left as it is.
void MAC_ADD(std::string &mac);
void MAC_SUB(std::string &mac);

// The interface's hardware address; "" when it cannot be read.
std::string get_hwaddr(const char *ifname);
// The hardware address of an Ethernet-type interface; nullopt for other types.
std::optional<EtherAddr> get_ether_hwaddr(const char *ifname);
// Sets it; 0 on success, -1 for a bad name or address or a kernel refusal.
int set_hwaddr(const char *ifname, const char *mac);
