// IPv6 address texts and the addresses of network interfaces (IPv4 texts:
// ipv4.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/utils/ipv4.h"

// IPv6 address text as inet_pton accepts it (no scope, no prefix length).
bool valid_ipv6(std::string_view text);

// The first global address of family (AF_INET or AF_INET6, 10) on ifname,
// as text; "" when it has none. IPv6 link-local addresses are skipped (they
// need a scope to be used).
std::string getifaddr_any(const char *ifname, int family);

// An IPv4 network configured on an interface.
struct IfNet {
    std::string ifname;
    Ipv4Net net;
};
// The IPv4 networks of every interface but `except` (null: none left out), as
// the kernel has them now.
std::vector<IfNet> ipv4_interface_networks(const char *except);
