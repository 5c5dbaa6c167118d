// What a lease from the ISP may not do: take an address, a subnet or a
// gateway on the router's own side, or route the router's own subnets away.
// A hostile or mistaken lease would otherwise send the router's replies to
// its LAN clients out of the WAN.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/utils/netaddr.h"
#include "wan/dhcp_lease.h"

namespace wan {

// The router's own subnets as seen from lease_if: the LAN of the settings
// (`lan_ipaddr`/`lan_netmask` on `lan_ifname`) and every network on another
// interface (bridges, VLANs, loopback, an IPTV VLAN).
std::vector<IfNet> local_subnets(const std::string &lease_if);

// True when a lease on lease_if cannot be taken, with a log line saying why:
// a netmask of 0.0.0.0, an address or subnet that overlaps a local subnet,
// a gateway inside one. Fields the lease leaves out are not checked (an
// address without a subnet is checked as one host).
bool lease_refused(const Lease &lease, const std::string &lease_if);
// Why a classless route of the lease cannot be taken, or nullopt: its
// network overlaps a local subnet, or its gateway lies inside one.
std::optional<std::string> route_refusal(const Ipv4Net &dst, const std::string &gateway,
                                         const std::vector<IfNet> &locals);

}  // namespace wan
