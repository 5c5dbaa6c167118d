// Row lan: the LAN bridge "br0" with the board's ports, its hardware and IP
// address, loopback, the LAN default route, then static routes and hosts.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "lan/lan.h"
#include "platform/board/hwaddr.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/bridge.h"
#include "platform/utils/bridge_config.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/iflist.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/mac.h"
#include "platform/utils/netif.h"
#include "platform/utils/netprobe.h"
#include "platform/utils/process.h"
#include "platform/utils/route.h"
#include "platform/utils/router_mode.h"
#include "platform/utils/strings.h"
#include "platform/utils/wifi_roles.h"
#include "services/dns.h"
#include "wan/wan.h"
#include "wireless/radio_driver.h"

namespace {

// Brings the LAN bridge up in a fixed sequence and takes it down again. start_lan picks the WAN
// port, records the port choice, resets the radios, builds the bridge, adds the ports, and then
// sets addresses, routes and hosts. The steps share their state through nvram: record_ports stores
// wan_ifname and lan_ifnames, add_ports reads wan_ifname back to keep that port out of the bridge,
// and stop_lan reads the same keys to know what to undo. The recording therefore has to come
// before the ports are added.
constexpr const char *LAN_IF = "br0";
constexpr size_t IFNAME_BUF = 64, PORTS_BUF = 128, WORD_BUF = 80;

void tune_kernel() {
    // At 0 the kernel does not hand bridged frames to arptables, ip6tables or iptables, so those
    // rules do not act on traffic that is only bridged between LAN ports.
    for (const char *name : {"bridge/bridge-nf-call-arptables", "bridge/bridge-nf-call-ip6tables",
                             "bridge/bridge-nf-call-iptables"})
        writeprocsysnet(name, "0");
    writeprocsysnet("ipv4/neigh/default/gc_thresh1", "1");
    std::string interval = nvram_default_get("net.ipv4.neigh.default.gc_interval", "120");
    // A stored interval that is no number from 0 to 2^30 falls back to "120", so a bad setting
    // never reaches the kernel.
    writeprocsysnet("ipv4/neigh/default/gc_interval", sv_valid_range(interval, 0, 1 << 30) ? interval.c_str() : "120");
}

// Records the port choice; the store is committed only when something changed.
void record_ports(const std::string &wan_port) {
    // The list is cut to the same size as the stored value it is compared with. Comparing an uncut
    // list would report a change at every start and commit the store each time.
    std::string ports = vl_cut(lan_port_list(), PORTS_BUF);
    if (vl_cut(nvram_safe_get("lan_ifname"), IFNAME_BUF) == LAN_IF &&
        vl_cut(nvram_safe_get("wan_ifname"), IFNAME_BUF) == wan_port &&
        vl_cut(nvram_safe_get("lan_ifnames"), PORTS_BUF) == ports)
        return;
    nvram_set("lan_ifname", LAN_IF);
    nvram_set("wan_ifname", wan_port.c_str());
    nvram_set("lan_ifnames", ports.c_str());
    nvram_async_commit();
}

// Takes the radios' old set-up away; a WAN client gets its default address.
void reset_wireless(bool wireless_wan) {
    // The device name is read before deconfigure_wifi runs, and the same name is then used for
    // both the down and the up step.
    std::string wdev = vl_cut(get_wdev(), 9);
    deconfigure_wifi();
    if (!wdev.empty())
        ifconfig(wdev.c_str(), 0, nullptr, nullptr);
    if (wireless_wan)
        nvram_set("wan_hwaddr", get_wan_default_mac().c_str());
    if (!wdev.empty())
        ifconfig(wdev.c_str(), IFUP, nullptr, nullptr);
}

void create_bridge() {
    br_add_bridge(LAN_IF);
    eval_va("ifconfig", LAN_IF, "promisc");
    br_set_stp_state(LAN_IF, getBridgeSTP(LAN_IF));
    br_set_bridge_max_age(LAN_IF, getBridgeMaxAge(LAN_IF));
    br_set_bridge_forward_delay(LAN_IF, getBridgeForwardDelay(LAN_IF));
    // Ends a port daemon left from an earlier start. start_lan launches a new one with the current
    // port list after the ports are added.
    killall("ead", SIGKILL);
}

// Brings one port up with its configured MTU, queue and address, then attaches it.
void prepare_port(const std::string &name) {
    fprintf(stderr, "name=[%s] lan_ifname=[%s]\n", name.c_str(), LAN_IF);
    // A port that cannot be brought up is given up here and does not join the bridge.
    if (ifconfig(name.c_str(), IFUP, "0.0.0.0", nullptr) != 0)
        return;
    bool radio = name.starts_with("wlan");
    // Ports other than "wlan..." are down while MTU, queue length and hardware address change, and
    // come up again before they are attached. Radios stay up throughout.
    if (!radio)
        ifconfig(name.c_str(), 0, nullptr, nullptr);
    eval_va("ifconfig", name, "mtu", getMTU(name.c_str()));
    eval_va("ifconfig", name, "txqueuelen", getTXQ(name.c_str()));
    const char *hwaddr = nvram_safe_get((name + "_hwaddr").c_str());
    if (*hwaddr)
        set_hwaddr(name.c_str(), hwaddr);
    if (!radio)
        ifconfig(name.c_str(), IFUP, nullptr, nullptr);
    attach_lan_interface(name.c_str());
}

// Every existing port of the list except the WAN port; returns the wired
// ports for the port daemon.
std::vector<std::string> add_ports() {
    std::vector<std::string> ead_args;
    std::string wan_ifname = nvram_safe_get("wan_ifname");
    for (const std::string &name : foreach_words(vl_cut(lan_port_list(), PORTS_BUF), " ", WORD_BUF)) {
        if (!ifexists(name.c_str()))
            continue;
        // This comes before the WAN check, so the daemon also listens on the WAN port. With "ixp0
        // eth0 wlan0" all present and ixp0 as WAN, the result is "-d ixp0 -d eth0", while only
        // eth0 and wlan0 are prepared for the bridge.
        if (!name.starts_with("wlan") && !name.starts_with("ra")) {
            ead_args.emplace_back("-d");
            ead_args.push_back(name);
        }
        fprintf(stderr, "check %s\n", name.c_str());
        if (name == wan_ifname)
            continue;
        prepare_port(name);
    }
    return ead_args;
}

void clone_wireless_mac() {
    std::string clone = nvram_safe_get("def_whwaddr");
    if (!nvram_match("mac_clone_enable", "1") || clone.empty() || clone == "00:00:00:00:00:00")
        return;
    eval_va("ifconfig", "wifi0", "down");
    set_hwaddr("wifi0", clone.c_str());
}

void address_lan() {
    ifconfig(LAN_IF, IFUP, nvram_safe_get("lan_ipaddr"), nvram_safe_get("lan_netmask"));
}

void set_loopback() {
    ifconfig("lo", IFUP, "127.0.0.1", "255.0.0.0");
    route_add("lo", 0, "127.0.0.0", "0.0.0.0", "255.0.0.0");
}

}  // namespace

void start_lan() {
    tune_kernel();
    // Without a raw socket the start ends here, with only the kernel settings changed.
    if (!raw_inet_socket_available())
        return;
    std::string wan_port = choose_wan_port();
    nvram_set("wan_ifnames", wan_port.c_str());
    if (nvram_match("et0macaddr", ""))
        nvram_set("et0macaddr", get_hwaddr("ixp0").c_str());
    record_ports(wan_port);

    bool wireless_wan = !getSTA().empty();
    if (wireless_wan && !wan_port.empty())
        ifconfig(wan_port.c_str(), IFUP, "0.0.0.0", nullptr);
    reset_wireless(wireless_wan);

    create_bridge();
    std::vector<std::string> ead_args = add_ports();
    // For two wired ports the command becomes "ead -d ixp0 -d eth0 -B". With no wired port the
    // daemon is not started.
    if (!ead_args.empty()) {
        ead_args.insert(ead_args.begin(), "ead");
        ead_args.emplace_back("-B");
        eval_argv(ead_args);
    }
    ifconfig(LAN_IF, IFUP, nullptr, nullptr);
    eval_va("ifconfig", LAN_IF, "promisc");
    eval_va("ifconfig", "eth0:0", "down");

    clone_wireless_mac();
    address_lan();
    configure_wifi();
    nvram_set("sta_ifname", getSTA().c_str());
    assign_lan_hwaddr(LAN_IF);
    // The address is set a second time once the radios are configured and assign_lan_hwaddr has
    // run, and gratarp announces the bridge only after that.
    address_lan();
    log_eval_va("gratarp", LAN_IF);

    std::string gateway = nvram_safe_get("lan_gateway");
    if (gateway != "0.0.0.0" && sv_valid_ipaddr(gateway))
        eval_va("ip", "route", "add", "default", "via", gateway, "dev", LAN_IF);
    set_loopback();
    start_set_routes();
    br_set_stp_state(LAN_IF, getBridgeSTP(LAN_IF));
    write_hosts_file();
}

void stop_lan() {
    std::string lan = vl_cut(nvram_safe_get("lan_ifname"), IFNAME_BUF);
    // The bridge goes down first because Linux refuses to delete a bridge that is still up.
    ifconfig(lan.c_str(), 0, nullptr, nullptr);
    if (!lan.starts_with("br"))
        return;
    std::string wan_ifname = nvram_safe_get("wan_ifname");
    for (const std::string &port : foreach_words(nvram_safe_get("lan_ifnames"), " ", WORD_BUF)) {
        if (port == wan_ifname || !ifexists(port.c_str()))
            continue;
        ifconfig(port.c_str(), 0, nullptr, nullptr);
        br_del_interface(lan.c_str(), port.c_str());
    }
    br_del_bridge(lan.c_str());
}
