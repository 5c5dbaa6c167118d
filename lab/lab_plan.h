// The lab's fixed facts: who lives in which network namespace, the addresses
// and names of the ISP, the router's board and the settings the lab adds to
// the factory defaults. Everything else the lab does is derived from these.
//
//   [isp]  isp0 10.64.0.1, .2 --- mdm1 [modem] mdm0 --- ixp1 (WAN) [router] ixp0 (LAN) --- swp0 [switch]
//          web host 198.18.0.80 (lo)     bridge mdm                    br0 192.168.1.1      |-- swp1 --- eth0 [lan1]
//                                        20/5 Mbit/s                                        '-- swp2 --- eth0 [lan2]
//
// The router is the sandbox's own network namespace; the others are named
// namespaces inside the sandbox (/run/netns/NAME), entered with nsenter.
#pragma once

#include <map>
#include <string>

namespace lab {

// --- The router's board: a Gateworks Avila with its two network-processor ports.
inline constexpr const char *BOARD_BRAND = "11023";
inline constexpr const char *BOARD_NAME = "Gateworks Avila GW2348-4";
inline constexpr const char *BOARD_BASE_MAC = "02:00:5e:10:00:00";
inline constexpr const char *LAN_PORT = "ixp0";
inline constexpr const char *WAN_PORT = "ixp1";
inline constexpr const char *LAN_BRIDGE = "br0";
inline constexpr const char *ROUTER_LAN_IP = "192.168.1.1";
inline constexpr const char *ROUTER_NAME = "velmar";
// Its two radios, as the board description tells them (platform/wireless/
// README.md): a 5 GHz 802.11ac card and a 2.4 GHz 802.11n one. This kernel
// has no wireless stack: the iw double makes their interfaces of veth devices.
inline const std::map<std::string, std::string> BOARD_RADIOS = {
    {"radios", "2"},
    {"radio0_driver", "ath10k_pci"},
    {"radio0_bands", "5g"},
    {"radio0_ht_capa", "0x19ef"},
    {"radio0_vht_capa", "0x38979f6"},
    {"radio1_driver", "ath9k"},
    {"radio1_ht_capa", "0x11ee"},
};
inline constexpr const char *RADIOS[] = {"wlan0", "wlan1"};

// --- The ISP.
inline constexpr const char *ISP_NS = "isp";
inline constexpr const char *ISP_PORT = "isp0";
inline constexpr const char *ISP_GATEWAY = "10.64.0.1";
inline constexpr const char *ISP_DNS2 = "10.64.0.2";  // second server address of the same host
inline constexpr const char *ISP_PREFIX = "10.64.0.";  // the WAN network is ISP_PREFIX + "0/24"
inline constexpr const char *ISP_DOMAIN = "isp.example";
// Address pools of the ISP's DHCP server: the first at boot, the second
// when it renumbers its customers (renewal and outage scenarios).
struct Pool {
    int first, last;  // last octets
};
inline constexpr Pool BOOT_POOL = {50, 59};
inline constexpr Pool RENUMBERED_POOL = {70, 79};
inline constexpr int ISP_LEASE_SECONDS = 600;
// The web host: outside the WAN network, reached through the ISP's gateway.
// (Not a documentation range: the router's DNS server refuses those as
// rebinding answers.)
inline constexpr const char *WEB_HOST_IP = "198.18.0.80";
inline constexpr const char *WEB_HOST_NAME = "www.isp.example";
inline constexpr const char *WEB_HOST_PAGE = "the ISP's web host\n";
// The web host also runs the speed-test servers the shaping is measured
// with (iperf3): one port for bulk transfers, one for the Premium service.
inline constexpr const char *SPEED_HOST_IP = WEB_HOST_IP;
inline constexpr int BULK_PORT = 5201;
inline constexpr int PREMIUM_PORT = 5202;
inline constexpr int SPEED_PORTS[] = {BULK_PORT, PREMIUM_PORT};
// The ISP's names, as its DNS server answers them (public addresses only:
// the router's DNS server drops upstream answers in private ranges).
inline const std::map<std::string, std::string> ISP_NAMES = {
    {WEB_HOST_NAME, WEB_HOST_IP},
    {"mail.isp.example", "198.18.0.25"},
};

// --- The modem: the line's bottleneck between the router's WAN port and the
// ISP, as a cable or DSL modem is. A namespace of its own bridges the two
// links and queues each direction in a token bucket with a deep buffer, so
// the router's own queues stay free for its traffic shaping.
inline constexpr const char *MODEM_NS = "modem";
inline constexpr const char *MODEM_ROUTER_PORT = "mdm0";  // towards the router: the download queue
inline constexpr const char *MODEM_LINE_PORT = "mdm1";    // towards the ISP: the upload queue
inline constexpr const char *MODEM_BRIDGE = "mdm";
struct LineRates {
    int down_kbit, up_kbit;  // the line's rates, kbit/s (1000 bit/s)
    int buffer_ms;           // the modem's queue, in time of its own direction's rate
};
inline constexpr LineRates LINE = {20000, 5000, 500};
inline std::string mbit(int kbit) {
    const std::string whole = std::to_string(kbit / 1000), tenths = std::to_string(kbit % 1000 / 100);
    return tenths == "0" ? whole : whole + "." + tenths;
}
// "20/5 Mbit/s, 500 ms buffer"
inline std::string line_rates() {
    return mbit(LINE.down_kbit) + "/" + mbit(LINE.up_kbit) + " Mbit/s, " + std::to_string(LINE.buffer_ms) + " ms buffer";
}

// --- The LAN: a switch namespace and two clients behind it.
inline constexpr const char *SWITCH_NS = "switch";
struct Client {
    const char *ns;        // network namespace, also the client's name in the report
    const char *hostname;  // what its DHCP client asks for
    const char *mac;
    const char *page;      // what its web server (port 80) answers
};
inline constexpr Client CLIENTS[] = {
    {"lan1", "laptop", "02:1a:b0:00:00:01", "laptop's own web server\n"},
    {"lan2", "nas", "02:1a:b0:00:00:02", "the NAS web server behind the port forward\n"},
};
inline const Client &LAPTOP = CLIENTS[0];
inline const Client &NAS = CLIENTS[1];
inline constexpr const char *NAS_STATIC_IP = "192.168.1.20";
// The port forward: WAN port 8080 to the NAS's web server.
inline constexpr const char *FORWARDED_PORT = "8080";

// --- The administrative login (SSH as root with this password).
inline constexpr const char *ADMIN_USER = "admin";
inline constexpr const char *ADMIN_PASSWORD = "velmar-lab";

// Settings the lab adds to the factory defaults (credentials come on top,
// hashed when the lab is built).
// (A store without router_name counts as erased and is reset to the factory
// defaults at boot, so the lab's store carries it.)
inline const std::map<std::string, std::string> LAB_SETTINGS = {
    {"router_name", ROUTER_NAME},
    {"wan_proto", "dhcp"},
    {"forward_spec", std::string("nas-web>on>tcp>") + FORWARDED_PORT + ">" + NAS_STATIC_IP + ">80"},
    {"static_leasenum", "1"},
    {"static_leases", std::string(NAS.mac) + "=" + NAS.hostname + "=" + NAS_STATIC_IP + "=1440"},
    {"sshd_enable", "1"},
    {"sshd_passwd_auth", "1"},
    {"sshd_port", "22"},
    // Two access points in the LAN bridge: WPA2 on 5 GHz, WPA2/WPA3 on 2.4 GHz.
    {"wlan0_regdomain", "GERMANY"},
    {"wlan0_mode", "ap"},
    {"wlan0_net_mode", "ac-only"},
    {"wlan0_channel", "5180"},
    {"wlan0_channelbw", "80"},
    {"wlan0_ssid", "velmar-lab-5g"},
    {"wlan0_akm", "psk2"},
    {"wlan0_ccmp", "1"},
    {"wlan0_wpa_psk", "lab radio passphrase"},
    {"wlan1_mode", "ap"},
    {"wlan1_net_mode", "ng-only"},
    {"wlan1_channel", "2437"},
    {"wlan1_channelbw", "20"},
    {"wlan1_ssid", "velmar-lab-2g"},
    {"wlan1_akm", "psk2 psk3"},
    {"wlan1_ccmp", "1"},
    {"wlan1_wpa_psk", "lab radio passphrase"},
};

// Where the lab keeps its own files inside the private root (outside /tmp,
// which devinit covers with a RAM file system).
inline constexpr const char *LAB_DIR = "/lab";
inline constexpr const char *RUN_DIR = "/lab/run";  // pid files, leases, logs of the lab's daemons

// How long the lab waits for each thing it waits for (seconds).
inline constexpr double WAN_UP_TIMEOUT = 30;
inline constexpr double LEASE_TIMEOUT = 15;
inline constexpr double DAEMON_TIMEOUT = 5;

inline std::string netns_path(const std::string &ns) { return "/run/netns/" + ns; }
inline std::string pool_address(int octet) { return ISP_PREFIX + std::to_string(octet); }
inline bool in_pool(const std::string &ip, Pool pool) {
    if (ip.rfind(ISP_PREFIX, 0) != 0) return false;
    const std::string last = ip.substr(std::string(ISP_PREFIX).size());
    if (last.empty() || last.find_first_not_of("0123456789") != std::string::npos) return false;
    const int octet = std::stoi(last);
    return octet >= pool.first && octet <= pool.last;
}

}  // namespace lab
