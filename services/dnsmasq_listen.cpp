// The first configuration line: where the server listens. Three forms, by
// what runs: a hotspot (its interface), the PPTP server (by address, so the
// tunnels' clients reach it), or the plain router (by interface name).
#include <sys/socket.h>

#include <string>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/ifnames.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netaddr.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/utils/wanface.h"
#include "services/dnsmasq_conf.h"

namespace {

using Items = std::vector<std::string>;

// Adds a setting's value when it is an interface name / address; a value that
// is not one is logged and left out (it would add items or lines).
void add_ifname(Items &items, const std::string &name, const char *what) {
    if (valid_ifname(name))
        items.push_back(name);
    else
        vl_loginfo(DNSMASQ_LOG, "%s is no interface name, not listened on", what);
}

void add_address(Items &items, const std::string &addr, const char *what) {
    if (sv_valid_ipaddr(addr) || valid_ipv6(addr))
        items.push_back(addr);
    else
        vl_loginfo(DNSMASQ_LOG, "%s is no address, not listened on", what);
}

// A blank- or comma-separated list setting, each word checked.
void add_list(Items &items, const char *key, bool addresses) {
    for (const std::string &word : foreach_words(nvram_safe_get(key), " ,\t\r\n")) {
        if (addresses)
            add_address(items, word, key);
        else
            add_ifname(items, word, key);
    }
}

std::string lan_ipv6() {
    if (!nvram_match("ipv6_enable", "1")) return {};
    return getifaddr_any(nvram_safe_get("lan_ifname"), AF_INET6);
}

// The other interfaces with an address of their own: every kernel interface
// except the WAN face and the LAN whose "<if>_ipaddr" is set and not 0.0.0.0.
std::vector<std::string> addressed_interfaces() {
    std::vector<std::string> found;
    std::string wan = safe_get_wan_face();
    std::string lan = nvram_safe_get("lan_ifname");
    for (const std::string &name : net_interface_names()) {
        if (name == wan || name == lan || !valid_ifname(name)) continue;
        std::string addr = nvram_nget("%s_ipaddr", name.c_str());
        if (!addr.empty() && addr != "0.0.0.0") found.push_back(name);
    }
    return found;
}

void add_mdhcp_items(Items &items, bool by_address) {
    for (const MdhcpEntry &e : listened_mdhcp_entries()) {
        if (!by_address) {
            items.push_back(e.ifname);
            continue;
        }
        add_address(items, e.ipaddr, "multi-DHCP interface address");
        if (nvram_match("ipv6_enable", "1")) {
            std::string v6 = getifaddr_any(e.ifname.c_str(), AF_INET6);
            if (!v6.empty()) items.push_back(v6);
        }
    }
}

std::string hotspot_items(Items &items) {
    std::string hot = nvram_safe_get(nvram_match("hotss_enable", "1") ? "hotss_interface" : "chilli_interface");
    add_ifname(items, hot, "hotspot interface");
    std::string lan = nvram_safe_get("lan_ifname");
    if (lan_served() && lan != hot) add_ifname(items, lan, "lan_ifname");
    // By name even when the PPTP server is on: an address is no interface.
    add_mdhcp_items(items, false);
    return "interface=";
}

std::string pptp_items(Items &items) {
    items.push_back("127.0.0.1");
    if (lan_served()) {
        add_address(items, nvram_safe_get("lan_ipaddr"), "lan_ipaddr");
        std::string v6 = lan_ipv6();
        if (!v6.empty()) items.push_back(v6);
    }
    for (const std::string &name : addressed_interfaces())
        add_address(items, nvram_nget("%s_ipaddr", name.c_str()), "interface address");
    if (nvram_exists("dnsmasq_addlisten")) add_list(items, "dnsmasq_addlisten", true);
    add_mdhcp_items(items, true);
    return "listen-address=";
}

std::string interface_items(Items &items) {
    if (lan_served()) add_ifname(items, nvram_safe_get("lan_ifname"), "lan_ifname");
    for (const std::string &name : addressed_interfaces()) items.push_back(name);
    if (nvram_exists("dnsmasq_addif")) add_list(items, "dnsmasq_addif", false);
    if (nvram_exists("dnsmasq_addifvpn")) add_list(items, "dnsmasq_addifvpn", false);
    add_mdhcp_items(items, false);
    return "interface=";
}

}  // namespace

void dnsmasq_listen_section(ConfFile &conf) {
    Items items;
    std::string keyword;
    if (nvram_match("chilli_enable", "1") || nvram_match("hotss_enable", "1"))
        keyword = hotspot_items(items);
    else if (nvram_match("pptpd_enable", "1"))
        keyword = pptp_items(items);
    else
        keyword = interface_items(items);
    std::string line = keyword;
    for (size_t i = 0; i < items.size(); ++i) line += (i ? "," : "") + items[i];
    conf.add(line);
}
