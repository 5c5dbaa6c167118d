// Priority of the DHCP clients' traffic on a VLAN WAN (the IPv4 and the IPv6
// client alike): egress priority map, the modules, and the mangle marks.
#pragma once

#include <string>

namespace wan {

// Traffic on the VLAN interface leaves with priority 6 and lands in class 0:1
// (with IPv6 on, the DHCPv6 client's requests in class 0:0).
void set_vlan_priority(const std::string &ifname);

}  // namespace wan
