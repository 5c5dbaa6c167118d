// The VLANs of a VDSL line: Internet on VLAN 7, IPTV on VLAN 8, on top of the
// WAN port ("eth0" when the WAN is a switch VLAN "vlanN").
#pragma once

#include <string>

namespace wan {

// The port the VDSL VLANs sit on.
std::string vdsl_base(const std::string &wan_ifname);
// BASE.000ID, as a 32-byte name buffer holds it.
std::string vdsl_vlan_name(const std::string &base, int id);
// Creates the VLAN (when missing) and brings it up; returns its name.
std::string make_vdsl_vlan(const std::string &base, int id);
// Removes leftover VLANs 7 and 8 of base.
void remove_vdsl_vlans(const std::string &base);

}  // namespace wan
