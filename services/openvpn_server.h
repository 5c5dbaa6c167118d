// The OpenVPN server's pieces, shared by its files (openvpn_server*.cpp).
#pragma once

#include <string>

#include "services/openvpn_script.h"

inline constexpr const char *OVPN_SERVER_DIR = "/tmp/openvpn";
// Its rules for the firewall builds, left by route-up.
inline constexpr const char *OVPN_SERVER_RULES = "/tmp/openvpnsrv_fw.sh";

// "openvpn.conf"; jffs: the per-client configurations are on /jffs.
std::string openvpn_server_conf(bool jffs);

// "route-up.sh" and "route-down.sh": the server's firewall, NAT and bridge rules.
OvpnScript openvpn_server_route_up();
OvpnScript openvpn_server_route_down();

// True when clients log in with a user name and password too.
bool openvpn_server_userpass();
// "openvpn-auth" (the pairs) and "quickAuth.sh" (their check); failures are
// logged, the start goes on.
void write_openvpn_server_auth();
