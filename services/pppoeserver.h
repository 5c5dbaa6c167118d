// Internals of the PPPoE server and relay, shared by their files (other
// subsystems use services/vpn.h).
#pragma once

#include <string>

inline constexpr const char *PPPOESERVER_DIR = "/tmp/pppoeserver";
inline constexpr const char *PPPOESERVER_OPTIONS = "/tmp/pppoeserver/pppoe-server-options";
inline constexpr const char *PPPOESERVER_SECRETS = "/tmp/pppoeserver/chap-secrets";
inline constexpr const char *PPPOESERVER_RADIUS_DIR = "/tmp/pppoeserver/radius";
inline constexpr const char *PPPOESERVER_RADIUS_CONF = "/tmp/pppoeserver/radius/radiusclient.conf";
inline constexpr const char *PPPOESERVER_RADIUS_SERVERS = "/tmp/pppoeserver/radius/servers";
inline constexpr const char *PPPOESERVER_IP_UP = "/tmp/pppoeserver/ip-up.sh";
inline constexpr const char *PPPOESERVER_IP_DOWN = "/tmp/pppoeserver/ip-down.sh";
// The accounting lists the connection scripts keep.
inline constexpr const char *PPPOE_CONNECTED = "/tmp/pppoe_connected";
inline constexpr const char *PPPOE_PEER_DB = "/tmp/pppoe_peer.db";
inline constexpr const char *PPPOE_UPTIME = "/tmp/pppoe_uptime";
inline constexpr const char *PPPOE_SAVED_PEER_DB = "/jffs/etc/pppoeserver/pppoe_peer.db";
// Facility of the server's log lines.
inline constexpr const char *PPPOESERVER_LOG = "pppoe-server";

// The files of one start, each written whole.
void write_pppoeserver_options();
void write_pppoeserver_secrets();
void write_pppoeserver_radius_files();
void write_pppoeserver_scripts();

// The WAN itself is a PPP link: the per-connection FORWARD rules come from
// the scripts instead of one pair for "ppp+".
bool pppoeserver_wan_is_ppp();

// One secrets line "USER * PASSWORD ADDRESS" of a pppoeserver_chaps entry,
// user and password quoted for pppd ("" when the entry is left out).
std::string pppoeserver_secrets_line(const std::string &entry);
