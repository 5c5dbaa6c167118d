// Class filters by packet headers, for queue devices that see packets before
// the packet filter has marked them (see qos_class_filter).
#pragma once

#include <utility>
#include <vector>

// The value/mask pairs whose union is exactly the ports first..last.
std::vector<std::pair<unsigned, unsigned>> qos_port_blocks(int first, int last);
// u32 filters on dev (protocol "ip" or "ipv6", at prio) for the traffic the
// settings put at level: the TCP and UDP ports of `svqos_svcs` records of
// that level, as source and as destination port; for level 100 also ICMP
// and the small TCP packets with the flags of `svqos_pkts`.
void qos_header_filters(const char *dev, const char *proto, const char *prio, int level);
