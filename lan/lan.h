// LAN and interfaces: LAN bring-up, bridges, bonds and VLANs, network hotplug.
//
// Functions of the service table rows (start_NAME, stop_NAME, restart_NAME,
// NAME_main) that this subsystem provides.
#pragma once

void start_bonding();
void stop_bonding();
void start_bridgesif();
void stop_bridgesif();
void start_bridging();
void stop_bridging();
void start_config_vlan();
int getbridge_main(int argc, char **argv);
void start_hotplug_net();
void stop_hotplug_net();
void start_lan();
void stop_lan();
int setportprio_main(int argc, char **argv);
void start_setup_vlans();
void start_stabridge();
void stop_stabridge();
void start_vlantagging();
void stop_vlantagging();

// --- non-row functions shared by the files of this subsystem ---
#include <string>

// Puts a member into its bridge, or (when "<if>_bridged" is 0) gives it its
// own address and announces it.
void attach_lan_interface(const char *ifname);
// Applies the port fields of one `bridgesif` entry (priority, hairpin, port
// spanning tree, path cost: each when present) to port on bridge.
void apply_bridgesif_port_values(const char *bridge, const char *port, const std::string &entry);
// The board family's LAN port list, and the WAN port this start uses ("" when
// the WAN has no wired port: wireless client, client bridge, no or mobile WAN).
std::string lan_port_list();
std::string choose_wan_port();
// The bridge that `bridgesif` assigns ifname to; "" when none.
std::string find_bond_bridge(const char *ifname);
