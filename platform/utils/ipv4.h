// IPv4 address texts: validation and the small arithmetic the rule builders
// need (octets, range ends, prefix lengths).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Four decimal octets 0-255 joined by dots, nothing else.
bool sv_valid_ipaddr(std::string_view text);
// A decimal number (digits only) within [low, high].
bool sv_valid_range(std::string_view text, long low, long high);
// A contiguous netmask in dotted form ("255.255.255.0").
bool sv_valid_netmask(std::string_view text);

// The address as a 32-bit number (first octet most significant).
std::optional<uint32_t> ipv4_parse(std::string_view text);
std::string ipv4_format(uint32_t addr);

// Octet idx (0-3) of a dotted address; -1 when the text is not one.
int get_single_ip(std::string_view addr, int idx);
// The last address of a range given as a first address and a second part:
// a whole address, or the last octet alone ("192.168.1.10", "20" gives
// "192.168.1.20"). "" when neither parses.
std::string get_complete_ip(std::string_view first, std::string_view second);
// Prefix length of a dotted netmask (number of leading one bits); 0 when the
// text is not a netmask.
int getmask(std::string_view netmask);

// An IPv4 network as numbers: an address and its netmask.
struct Ipv4Net {
    uint32_t addr = 0;
    uint32_t mask = 0;
};
// The network of an address and a netmask text; nullopt when either is not one.
std::optional<Ipv4Net> ipv4_net(std::string_view addr, std::string_view netmask);
// True when the two networks share an address (one lies inside the other).
bool ipv4_nets_overlap(const Ipv4Net &a, const Ipv4Net &b);
// "NETWORK/LENGTH" ("192.168.1.0/24").
std::string ipv4_net_text(const Ipv4Net &n);
// Replaces ip by the broadcast address of its subnet under netmask; false
// (ip unchanged) when either is no valid address or mask.
bool get_broadcast(std::string &ip, std::string_view netmask);
