// What the WAN parts share: the WAN state files and the small route steps
// every link start repeats.
#pragma once

#include <string>
#include <vector>

namespace wan {

// Event scripts are links to the event-script entry.
constexpr const char *RC_PROGRAM = "/sbin/rc";
constexpr const char *PPP_DIR = "/tmp/ppp";
constexpr const char *PPP_LINK_FILE = "/tmp/ppp/link";  // exists while a PPP link is up
constexpr const char *WAN_UPTIME_FILE = "/tmp/.wanuptime";
constexpr const char *DHCPC_PIDFILE = "/var/run/udhcpc.pid";
constexpr const char *DHCPC_SCRIPT = "/tmp/dhcpc";
constexpr const char *DHCPC_TV_PIDFILE = "/var/run/udhcpc_tv.pid";
constexpr const char *DHCPC_TV_SCRIPT = "/tmp/dhcpc_tv";
constexpr const char *ANY_ADDR = "0.0.0.0";
constexpr const char *HOST_MASK = "255.255.255.255";
constexpr const char *MODEM_NETIF = "wwan0";

// The setting as a buffer of `size` bytes would hold it.
std::string setting_cut(const char *key, size_t size);

// Deletes the default routes of ifname until the kernel has none left.
void delete_default_routes(const char *ifname);
// Default route / host route (mask 255.255.255.255) on ifname via gw (null:
// none). Values that are no addresses are refused by the route layer.
int add_default_route(const char *ifname, const char *gw);
int del_default_route(const char *ifname, const char *gw);
int add_host_route(const char *ifname, const char *dst, const char *gw);
int del_host_route(const char *ifname, const char *dst, const char *gw);
// A host route on ifname via gw to every IPv4 DNS server, or their removal.
void add_dns_host_routes(const char *ifname, const char *gw);
void del_dns_host_routes(const char *ifname, const char *gw);

// "/tmp/ppp" with the pppd event scripts "ip-up" and "ip-down" linked to rc.
void make_ppp_dir();
void link_ppp_event_scripts();
// "/tmp/ppp/connect-errors" to /dev/null (PPTP and L2TP).
void link_connect_errors();
// The files a previous PPP daemon left: log, connect log, pppoecd pid link.
void remove_ppp_leftovers();

// User and password of a PPP link as the 80-byte buffers hold them.
std::string ppp_user(const char *key = "ppp_username");
std::string ppp_password(const char *key = "ppp_passwd");

// Starts a daemon that stays in the foreground, without waiting for it; its
// output goes nowhere (it must not hold the caller's output open).
void launch_background(const std::vector<std::string> &argv);

// "1" into /proc/sys/net/ipv4/ip_forward ahead of a tunnel; a failure is
// logged under facility and the start goes on.
void enable_ip_forward(const char *facility);

// Sleep between retries (whole seconds).
void wait_seconds(unsigned seconds);

}  // namespace wan
