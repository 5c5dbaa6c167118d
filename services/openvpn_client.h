// The OpenVPN client's pieces, shared by its files (openvpn_client*.cpp).
#pragma once

#include <string>
#include <vector>

#include "services/openvpn_policy.h"
#include "services/openvpn_script.h"

inline constexpr const char *OVPN_CLIENT_DIR = "/tmp/openvpncl";
// Its rules for the firewall builds, left by route-up, and the commands that
// undo its split-DNS rules.
inline constexpr const char *OVPN_CLIENT_RULES = "/tmp/openvpncl_fw.sh";
inline constexpr const char *OVPN_SPLIT_DNS_UNDO = "/tmp/OVPNDEL";

// What the settings ask of the client, read and checked once per start.
struct ClientPlan {
    std::string dev;  // "tun1" or "tap1"
    bool tun = true;
    bool bridge = false;            // tap bridged into br0 (openvpncl_bridge 1, no NAT)
    bool nat = false;               // masquerade into the tunnel
    std::string tap_ip, tap_mask;   // the tap's own address, checked
    bool anti_spoof = false;        // the tunnel's addresses only from the tunnel
    bool block_multicast = false;   // bridged tap: no multicast into the tunnel
    bool accept_new = false;        // tun: new connections from the tunnel accepted
    bool wshaper = false;
    std::string spbr;               // policy mode "0", "1" (through the tunnel), "2" (around it)
    std::vector<PolicyRule> rules;  // the sound rules of openvpncl_route
    bool policy = false;            // a policy list and a mode other than "0"
    bool killswitch = false;
    bool split_dns = false;
    std::string wan_gateway;        // checked; "" when none
    std::string wanface;            // checked; "" when none
    std::string if_match;           // "br0" when the router is no gateway, else ""
    std::string wan_dns;            // the first WAN DNS server, checked (split DNS around the tunnel)
    std::string own_dns;            // the DNS servers of the user's own "dhcp-option DNS" lines
};

ClientPlan openvpn_client_plan();

std::string openvpn_client_conf(const ClientPlan &plan);
OvpnScript openvpn_client_route_up(const ClientPlan &plan);
OvpnScript openvpn_client_route_down(const ClientPlan &plan);
