// WAN connectivity: bring-up, completion and teardown, PPP links, link events, the
// DHCP client, routes and policy rules, IPv6, relays, mobile broadband.
//
// Functions of the service table rows (start_NAME, stop_NAME, restart_NAME,
// NAME_main) that this subsystem provides.
#pragma once

void stop_3g();
int dhcp6c_state_main(int argc, char **argv);
void start_dhcp6c();
void stop_dhcp6c();
void start_dhcp6s();
void stop_dhcp6s();
void stop_dhcpc();
int dhcpc_main(int argc, char **argv);
int dhcpc_tv_main(int argc, char **argv);
void start_dhcpfwd();
void stop_dhcpfwd();
int disconnected_pppoe_main(int argc, char **argv);
void start_duallink();
void start_force_to_dial();
void stop_force_to_dial();
int hb_connect_main(int argc, char **argv);
int hb_disconnect_main(int argc, char **argv);
void start_heartbeat_boot();
void stop_heartbeat_boot();
void start_heartbeat_redial();
void stop_heartbeat_redial();
void stop_heartbeat();
void start_igmprt();
void stop_igmprt();
int ipdown_main(int argc, char **argv);
int ipup_main(int argc, char **argv);
void start_ipv6();
void stop_ipv6();
void start_l2tp_boot();
void start_l2tp_redial();
void stop_l2tp();
void start_pppmodules();
void stop_pppmodules();
void stop_pppoe();
void stop_pppoe_dual();
void stop_pptp();
void start_radvd();
void stop_radvd();
void restart_radvd();
void start_redial();
void stop_redial();
void start_set_routes();
void start_wan_boot();
void start_wan_redial();
void start_wan_service();
void stop_wan();

// --- non-row functions of the WAN (called across the WAN parts and by boot) ---

// Brings the WAN up for `wan_proto`. mode: 0 boot, 1 redial.
void start_wan(int mode);
// Completes a WAN start on ifname: routes, resolver files, WAN-bound services,
// firewall, and last `wanup` = "1".
void wan_done(const char *ifname);
// Starts udhcpc on ifname in the background. Null pidfile: the main client
// ("/var/run/udhcpc.pid"); null script: "/tmp/dhcpc".
void start_dhcpc(const char *ifname, const char *pidfile, const char *script);
// Bound / renew handling of the main DHCP client; 0.
int dhcpc_bound();
// Writes "/tmp/udhcpc.expires": uptime + seconds.
void write_lease_expiry(long seconds);

// PPP links.
enum PppoeForm { PPPOE_SINGLE = 0, PPPOE_DUAL = 1 };
void write_pppoe_options(const char *pppoe_if, PppoeForm form, const char *idle_seconds, const char *user,
                         const char *password);
void write_pptp_options(const char *server, const char *user);
void start_pppoe_dual(int mode);
void start_l2tp(int mode);
void start_heartbeat(int mode);
// IPv6 over the IPv4 WAN on ifname: the 6in4 tunnel "ip6tun" built afresh
// (start), or the tunnel of `ipv6_typ` removed (stop: 6in4, 6to4, 6rd).
void start_ipv6_tunnel(const char *ifname);
void stop_ipv6_tunnel(const char *ifname);
// Stores value under key (null: clears key); true when that changed anything.
bool nvram_set_if_changed(const char *key, const char *value);
// Mobile broadband branch of start_wan.
void start_3g(int mode);
