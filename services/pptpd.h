// Internals of the PPTP server, shared by its files (other subsystems use
// services/vpn.h).
#pragma once

inline constexpr const char *PPTPD_DIR = "/tmp/pptpd";
inline constexpr const char *PPTPD_OPTIONS = "/tmp/pptpd/options.pptpd";
inline constexpr const char *PPTPD_CONF = "/tmp/pptpd/pptpd.conf";
inline constexpr const char *PPTPD_SECRETS = "/tmp/pptpd/chap-secrets";
inline constexpr const char *PPTPD_RADIUS_DIR = "/tmp/pptpd/radius";
inline constexpr const char *PPTPD_RADIUS_CONF = "/tmp/pptpd/radius/radiusclient.conf";
inline constexpr const char *PPTPD_RADIUS_SERVERS = "/tmp/pptpd/radius/servers";
inline constexpr const char *PPTPD_IP_UP = "/tmp/pptpd/ip-up";
inline constexpr const char *PPTPD_IP_DOWN = "/tmp/pptpd/ip-down";
// The accounting lists the connection scripts keep.
inline constexpr const char *PPTP_CONNECTED = "/tmp/pptp_connected";
inline constexpr const char *PPTP_PEER_DB = "/tmp/pptp_peer.db";
inline constexpr const char *PPTP_SAVED_PEER_DB = "/jffs/etc/pptpd/pptp_peer.db";
// Facility of the server's log lines.
inline constexpr const char *PPTPD_LOG = "pptpd";

// The files of one start, each written whole.
void write_pptpd_options();
void write_pptpd_radius_files();
void write_pptpd_conf();
void write_pptpd_scripts();
void write_pptpd_secrets();

// The accounting the connection scripts hand to `service pptpd main`:
//   connected PID IFNAME CLIENT-ADDRESS IPPARAM PEER
//   disconnected PID PEER CONNECT-SECONDS BYTES-SENT BYTES-RECEIVED
// args are the words after the command word. 0 when recorded.
int pptpd_connected(int argc, char **args);
int pptpd_disconnected(int argc, char **args);
