// IPv4 network arithmetic on kernel address structures: ADDRESS/BITS texts,
// network and broadcast addresses.
#pragma once

#include <netinet/in.h>

#include <string>

// "ADDRESS/BITS" (four dotted decimal octets, a slash, 0-32) to the address and
// the netmask of that many leading one bits: 0, or -22 (-EINVAL) when the
// text is not of that form.
int inet_cidr_to_addr(const char *cidr, in_addr *addr, in_addr *netmask);
// The address with the prefix length of netmask: "ADDRESS/BITS". A netmask
// whose one bits are not contiguous counts its leading ones.
std::string inet_addr_to_cidr(in_addr addr, in_addr netmask);
// True when netmask is leading one bits followed by zero bits only.
bool inet_netmask_contiguous(in_addr netmask);
in_addr inet_netaddr_of(in_addr addr, in_addr netmask);
in_addr inet_bcastaddr_of(in_addr netaddr, in_addr netmask);
