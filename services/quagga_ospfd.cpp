// The OSPF daemon's file: an interface line and a network line for every
// interface with an address of its own, the router section, the hostname.
#include <set>
#include <string>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/iflist.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "services/quagga_conf.h"

namespace {

using quagga::address_set;
using quagga::prefix_of;

// LIST bounds the joined interface list before it is split, NAME a single word of it.
constexpr size_t LIST = 256, NAME = 80;

// The interfaces in list order, each once (the full list already holds the
// ppp and tun interfaces that are added to it), names checked.
std::vector<std::string> names_of(const std::string &list) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    // The set only tells whether a name was seen; the vector keeps the order. "eth0 ppp0 ppp0"
    // gives eth0, ppp0. The name check runs first, so a refused name enters neither.
    for (const std::string &name : foreach_words(vl_cut(list, LIST), " ", NAME))
        if (valid_ifname(name) && seen.insert(name).second) names.push_back(name);
    return names;
}

// The interface name is the front part of the setting's name: "eth1" with "_ipaddr" reads
// "eth1_ipaddr".
std::string setting_of(const std::string &ifname, const char *suffix) {
    return nvram_safe_get((ifname + suffix).c_str());
}

// Only an exact "0" counts as not bridged; with an empty setting the interface is treated as a
// bridge member.
bool not_bridged(const std::string &ifname) { return setting_of(ifname, "_bridged") == "0"; }

// An empty wanface means no usable WAN face; it equals no name in the lists, so the WAN branches
// are then simply not taken.
struct Interfaces {
    std::vector<std::string> all, bridges;
    std::string wanface;
};

// Each line once: an interface in both lists (a WAN bridge) is named once.
struct OnceLines {
    // Held by reference: the lines go straight into the caller's file, which must outlive this
    // object.
    ConfFile &conf;
    std::set<std::string> written{};
    void add(const std::string &line) {
        if (written.insert(line).second) conf.add(line);
    }
};

// An interface is named when it has an address of its own or is the WAN face with a WAN address
// set. In the first list its own address counts only if it is not bridged.
void interface_lines(OnceLines &out, const Interfaces &ifs) {
    // Asked once before the loops, so a bad WAN address is not logged again for each interface
    // here.
    const bool wan_set = address_set(nvram_safe_get("wan_ipaddr"), "wan_ipaddr");
    for (const std::string &name : ifs.all) {
        if (name == "etherip0") continue;
        if ((not_bridged(name) && address_set(setting_of(name, "_ipaddr"), "interface address")) ||
            (name == ifs.wanface && wan_set))
            out.add("interface " + name);
    }
    for (const std::string &name : ifs.bridges) {
        // For br0 the LAN address alone decides, even if br0 is the WAN face; the WAN test belongs
        // to the other bridges only.
        bool named = name == "br0" ? address_set(nvram_safe_get("lan_ipaddr"), "lan_ipaddr")
                                   : address_set(setting_of(name, "_ipaddr"), "interface address") ||
                                         (name == ifs.wanface && wan_set);
        if (named) out.add("interface " + name);
    }
}

void network_line(OnceLines &out, const std::string &addr, const std::string &netmask, const char *what) {
    if (std::optional<std::string> net = prefix_of(addr, netmask, what))
        out.add(" network " + *net + " area 0.0.0.0");
}

void network_lines(OnceLines &out, const Interfaces &ifs) {
    const std::string wan_ip = nvram_safe_get("wan_ipaddr"), wan_mask = nvram_safe_get("wan_netmask");
    for (const std::string &name : ifs.all) {
        if (name == ifs.wanface)
            network_line(out, wan_ip, wan_mask, "wan_ipaddr");
        else if (not_bridged(name))
            network_line(out, setting_of(name, "_ipaddr"), setting_of(name, "_netmask"), "interface address");
    }
    for (const std::string &name : ifs.bridges) {
        // If br0 is the WAN face it falls through to the LAN network here; its WAN network comes
        // from the first loop, when br0 is in that list.
        if (ifs.wanface != "br0" && name == ifs.wanface)
            network_line(out, wan_ip, wan_mask, "wan_ipaddr");
        else if (name == "br0")
            network_line(out, nvram_safe_get("lan_ipaddr"), nvram_safe_get("lan_netmask"), "lan_ipaddr");
        else
            network_line(out, setting_of(name, "_ipaddr"), setting_of(name, "_netmask"), "interface address");
    }
}

}  // namespace

std::optional<std::string> ospfd_conf_text(const std::string &wanface) {
    ConfFile conf{QUAGGA_FACILITY, quagga_line};
    if (nvram_matchi("ospfd_copt", 1)) {
        fwritenvram("ospfd_conf", conf.text);
        return conf.text;
    }
    Interfaces ifs;
    ifs.all = names_of(getIfLists() + " " + getIfList("ppp") + " " + getIfList("tun"));
    ifs.bridges = names_of(getIfListB(nullptr, true, true, true));
    ifs.wanface = quagga::checked_wanface(wanface);

    OnceLines interfaces{conf};
    interface_lines(interfaces, ifs);
    // The router section starts here and runs to the default-information line. The interface lines
    // had to come before it, and the network lines must stay inside it.
    conf.add("router ospf").add(" passive-interface lo").add(" passive-interface br0:0");
    const std::string lan_ip = nvram_safe_get("lan_ipaddr");
    // Without a usable LAN address the line is left out and the daemon picks a router id itself.
    if (address_set(lan_ip, "lan_ipaddr")) conf.add(" ospf router-id " + lan_ip);
    conf.add(" redistribute kernel metric-type 1")
        .add(" redistribute connected metric-type 1")
        .add(" redistribute static metric-type 1");
    // A second filter for the network lines: two interfaces with the same address and prefix
    // length give one line.
    OnceLines networks{conf};
    network_lines(networks, ifs);
    conf.add(nvram_match("ospfd_default_route", "1") ? " default-information originate"
                                                     : " no default-information originate");
    const std::string name = nvram_safe_get("router_name");
    if (valid_hostname(name))
        conf.line("hostname", name, "router_name");
    else if (!name.empty())
        vl_loginfo(QUAGGA_FACILITY, "router_name is not a host name, left out");
    if (nvram_matchi("zebra_log", 1)) conf.add("!").add("log file /var/log/ospf.log");
    conf.add("!").add("line vty").add("!");
    return conf.text;
}
