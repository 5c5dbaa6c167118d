// The BGP and RIP daemons' files.
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/log.h"
#include "platform/utils/netaddr.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/wanface.h"
#include "services/quagga_conf.h"

namespace {

using quagga::prefix_of;

// An AS number (1 to 4294967295) from a setting; nullopt (logged) otherwise.
std::optional<std::string> as_number(const char *key) {
    // The number is written anew from its value, so leading zeros go: "065001" becomes "65001".
    // The range test also refuses 0 and the negative numbers that whole_number lets through.
    std::string text = nvram_safe_get(key);
    std::optional<long> as = quagga::whole_number(text);
    if (as && *as >= 1 && *as <= 4294967295L) return std::to_string(*as);
    vl_loginfo(QUAGGA_FACILITY, "%s is not an AS number", key);
    return std::nullopt;
}

// A RIP version setting: "0" (none), or the versions the daemon takes.
bool rip_off(const char *key) { return nvram_match(key, "0"); }

// The lines belong to the interface section opened last, so the caller adds "interface NAME" just
// before the call. Sending and receiving are checked separately: a bad value for one is logged and
// leaves the other in place.
void rip_versions(ConfFile &conf, const char *tx, const char *rx) {
    for (auto [key, line] : {std::pair{tx, "  ip rip send version"}, std::pair{rx, "  ip rip receive version"}}) {
        std::string v = nvram_safe_get(key);
        // No version line stands for "0"; distribute_lists deals with that direction later, in the
        // router section.
        if (v == "0") continue;
        // The text must match exactly: "2 1" or an empty setting is logged and left out.
        if (v == "1" || v == "2" || v == "1 2")
            conf.line(line, v, key);
        else
            vl_loginfo(QUAGGA_FACILITY, "%s is not a RIP version, left out", key);
    }
}

// A direction set to "0" is closed by tying the interface to the access list "private", which
// ripd_conf_text defines as deny any on its last line. The name must stay the same in both places,
// and the caller must have "router rip" open.
void distribute_lists(ConfFile &conf, const std::string &ifname, const char *tx, const char *rx) {
    if (rip_off(tx)) conf.add("  distribute-list private out " + ifname);
    if (rip_off(rx)) conf.add("  distribute-list private in  " + ifname);
}

}  // namespace

std::optional<std::string> bgpd_conf_text(const std::string &wanface_in) {
    ConfFile conf{QUAGGA_FACILITY, quagga_line};
    // The user's own text returns before any check, so an absent AS number stops only a generated
    // file.
    if (nvram_matchi("bgpd_copt", 1)) {
        fwritenvram("bgpd_conf", conf.text);
        return conf.text;
    }
    std::optional<std::string> own_as = as_number("routing_bgp_as");
    // With nullopt, write_daemon_files reports EINVAL and start_zebra leaves bgpd out of the
    // launch command.
    if (!own_as) return std::nullopt;
    const std::string lan = quagga::ifname_setting("lan_ifname"), wanface = quagga::checked_wanface(wanface_in);
    conf.add("router bgp " + *own_as);
    if (std::optional<std::string> net = prefix_of(nvram_safe_get("lan_ipaddr"), nvram_safe_get("lan_netmask"), "lan_ipaddr"))
        conf.add("  network " + *net);
    // The WAN network with a prefix length, as the LAN's: the daemons take no
    // dotted netmask here.
    if (!wanface.empty())
        if (std::optional<std::string> net = prefix_of(get_wan_ipaddr(), nvram_safe_get("wan_netmask"), "wan_ipaddr"))
            conf.add("  network " + *net);
    if (!lan.empty()) conf.add("neighbor " + lan + " local-as " + *own_as);
    if (!wanface.empty()) conf.add("neighbor " + wanface + " local-as " + *own_as);
    std::string peer = nvram_safe_get("routing_bgp_neighbor_ip");
    // Read before the address is tested, so a bad AS number is logged even when the address is bad
    // too. The remote-as line needs both values.
    std::optional<std::string> peer_as = as_number("routing_bgp_neighbor_as");
    if (!sv_valid_ipaddr(peer) && !valid_ipv6(peer))
        vl_loginfo(QUAGGA_FACILITY, "routing_bgp_neighbor_ip is not an address, neighbour left out");
    else if (peer_as)
        conf.add("neighbor " + peer + " remote-as " + *peer_as);
    conf.add("access-list all permit any");
    return conf.text;
}

// Unlike the BGP builder this one returns a text on every path: a bad interface name or version
// costs only its own lines.
std::optional<std::string> ripd_conf_text(const std::string &wanface_in) {
    ConfFile conf{QUAGGA_FACILITY, quagga_line};
    if (nvram_matchi("ripd_copt", 1)) {
        fwritenvram("ripd_conf", conf.text);
        return conf.text;
    }
    const std::string lan = quagga::ifname_setting("lan_ifname"), wanface = quagga::checked_wanface(wanface_in);
    conf.add("router rip");
    if (!lan.empty()) conf.add("  network " + lan);
    if (!wanface.empty()) conf.add("  network " + wanface);
    conf.add("redistribute connected");
    if (!lan.empty()) {
        // This line leaves the router section, and the version lines that follow apply to this
        // interface alone.
        conf.add("interface " + lan);
        rip_versions(conf, "dr_lan_tx", "dr_lan_rx");
    }
    if (!wanface.empty()) {
        conf.add("interface " + wanface);
        rip_versions(conf, "dr_wan_tx", "dr_wan_rx");
    }
    // The interface sections ended the first router section, so it is opened again here:
    // distribute-list is a router command and would not be taken under an interface.
    conf.add("router rip");
    if (!lan.empty()) distribute_lists(conf, lan, "dr_lan_tx", "dr_lan_rx");
    if (!wanface.empty()) distribute_lists(conf, wanface, "dr_wan_tx", "dr_wan_rx");
    conf.add("access-list private deny any");
    return conf.text;
}
