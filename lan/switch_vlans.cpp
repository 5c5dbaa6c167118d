// Rows config_vlan and setup_vlans: the VLAN table of a built-in Ethernet
// switch driven through "/proc/switch/<if>/..." and its VLAN interfaces.
#include <net/if.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "lan/lan.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/bridge.h"
#include "platform/utils/bridge_config.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/iflist.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/mac.h"
#include "platform/utils/netnames.h"
#include "platform/utils/netprobe.h"
#include "platform/utils/strings.h"
#include "platform/utils/switch_proc.h"

namespace {

// Programs the switch's VLAN table through its /proc files and creates the matching VLAN
// interfaces. start_config_vlan copies ready-made "vlan<i>ports" lists to the switch and finds the
// parent interfaces by Ethernet address. start_setup_vlans works from the other side: it reads one
// list per port, collects the members of each VLAN from them, sets the port modes on the way and
// writes the finished lists at the end. Both use find_switch_interface to choose the switch and
// write_switch for output.
constexpr const char *FACILITY = "switch";
constexpr int SWITCH_VLANS = 16, SWITCH_PORTS = 6, MAX_IFINDEX = 16;
// Limit for one member list: a word is added only while the text stays below 64 characters, so a
// list holds at most 63.
constexpr size_t MEMBER_TEXT = 64;

// Port list codes above the VLAN indexes.
constexpr int CODE_TAGGED = 16000, CODE_FIXED = 17000, CODE_NO_GIGA = 18000, CODE_10M = 19000,
              CODE_HALF = 20000, CODE_DISABLED = 21000;

std::string find_switch_interface() {
    for (const char *sw : {"eth0", "eth1", "eth2"})
        if (f_exists(switch_proc_path(std::string(sw) + "/enable").c_str()))
            return sw;
    // With no switch found the writes still go to the eth0 paths.
    return "eth0";
}

void write_switch(const std::string &sw, const std::string &below, const std::string &text) {
    writeproc(switch_proc_path(sw + "/" + below).c_str(), text.c_str());
}

std::string nv(const std::string &key) { return nvram_safe_get(key.c_str()); }

// The interface with that Ethernet address among the first interface indexes.
std::string interface_with_mac(const EtherAddr &mac) {
    // Unused indexes are skipped, and an interface with an index above 16 is not found. When
    // several interfaces share the address, the lowest index wins.
    for (unsigned int idx = 1; idx <= MAX_IFINDEX; ++idx) {
        char name[IF_NAMESIZE];
        if (!if_indextoname(idx, name))
            continue;
        if (get_ether_hwaddr(name) == mac)
            return name;
    }
    return "";
}

// --- setup_vlans -----------------------------------------------------------

struct PortFlags {
    bool tagged = false, fixed = false, no_giga = false, ten = false, half = false, disabled = false;
    std::vector<int> vlans;  // VLAN indexes (codes below 16000)
};

PortFlags parse_port_list(const std::string &list) {
    PortFlags f;
    for (const std::string &w : foreach_words(list, " ", 32)) {
        if (!sv_valid_range(w, 0, 99999)) {
            vl_loginfo(FACILITY, "port list word \"%s\" ignored", w.c_str());
            continue;
        }
        // "1 16000 17000" gives VLAN index 1 with tagged and fixed set. A number above 16000 that
        // matches no code is dropped without a log line.
        int code = atoi(w.c_str());
        if (code < CODE_TAGGED) f.vlans.push_back(code);
        else if (code == CODE_TAGGED) f.tagged = true;
        else if (code == CODE_FIXED) f.fixed = true;
        else if (code == CODE_NO_GIGA) f.no_giga = true;
        else if (code == CODE_10M) f.ten = true;
        else if (code == CODE_HALF) f.half = true;
        else if (code == CODE_DISABLED) f.disabled = true;
    }
    return f;
}

const char *media_word(const PortFlags &f) {
    // The speed and duplex codes count only together with the fixed code. The 10M code in turn
    // counts only with no_giga: fixed, no_giga, ten and half give "10HD", while fixed and ten
    // alone give "1000FD".
    if (!f.fixed)
        return "AUTO";
    if (f.no_giga) {
        if (f.ten)
            return f.half ? "10HD" : "10FD";
        return f.half ? "100HD" : "100FD";
    }
    return f.half ? "1000HD" : "1000FD";
}

// CPU mark from the member list of the VLAN that carries the LAN.
int cpu_mark() {
    std::string lan = nvram_safe_get("lan_ifnames");
    bool v0 = strhas(lan, "vlan0"), v1 = strhas(lan, "vlan1"), v2 = strhas(lan, "vlan2");
    // vlan1ports is used only when the LAN has vlan1 but not vlan0, and vlan2ports only when it
    // has neither of those; everything else reads vlan0ports.
    const char *ref = v1 && !v0 ? "vlan1ports" : v2 && !v1 && !v0 ? "vlan2ports" : "vlan0ports";
    std::string ports = nvram_safe_get(ref);
    int mark = 0;
    // Later matches overwrite earlier ones. final_members tests only whether the mark is nonzero,
    // not which digit it is.
    if (ports.find("5*") != std::string::npos) mark = 5;
    if (ports.find("8*") != std::string::npos) mark = 8;
    if (ports.find("7u") != std::string::npos) mark = 7;
    return mark;
}

// The CPU port's VLAN interface "vlan<id>" on the switch interface.
void cpu_vlan_interface(const std::string &sw, int id) {
    // This name type makes vconfig call the new interface "vlan5" for id 5, which is the name
    // built below.
    eval_va("vconfig", "set_name_type", "VLAN_PLUS_VID_NO_PAD");
    eval_va("vconfig", "add", sw, std::to_string(id));
    std::string name = "vlan" + std::to_string(id);
    // The WAN's VLAN interface is created but gets no address and no bridge here.
    if (name == nv("wan_ifname"))
        return;
    std::string hwaddr = nv(name + "_hwaddr");
    if (!hwaddr.empty())
        set_hwaddr(name.c_str(), hwaddr.c_str());
    if (nv(name + "_bridged") == "0") {
        std::string ip = nv(name + "_ipaddr"), mask = nv(name + "_netmask");
        if (sv_valid_ipaddr(ip) && sv_valid_netmask(mask))
            eval_va("ifconfig", name, ip, "netmask", mask, "up");
        else
            eval_va("ifconfig", name, "0.0.0.0", "up");
        return;
    }
    eval_va("ifconfig", name, "0.0.0.0", "up");
    br_add_interface(getBridge(name.c_str()).c_str(), name.c_str());
}

void set_port_mode(const std::string &sw, int phys, const PortFlags &f) {
    std::string port = "port/" + std::to_string(phys);
    // Only ports 0 to 4 can be switched off. Higher numbers are always enabled and get no media
    // setting.
    write_switch(sw, port + "/enable", phys <= 4 && f.disabled ? "0" : "1");
    if (phys > 4)
        return;
    const char *media = media_word(f);
    if (!f.fixed)
        fprintf(stderr, "set port %d to AUTO\n", phys);
    write_switch(sw, port + "/media", media);
}

// Member words: ports 0-4 as they are, the CPU ports 5, 7 and 8 marked with
// '*' when the LAN VLAN's list marks its CPU port.
std::string final_members(const std::string &text, int mark) {
    std::string out;
    for (const std::string &w : foreach_words(text)) {
        // Only the first character decides, and a marked word is replaced whole: with a nonzero
        // mark "0 1t 5t" becomes "0 1t 5*", so the CPU port loses its "t".
        char c = w[0];
        std::string word = (mark != 0 && (c == '5' || c == '7' || c == '8')) ? std::string(1, c) + "*" : w;
        strspcattach(out, word);
    }
    return out;
}

}  // namespace

void start_config_vlan() {
    std::string sw = find_switch_interface();
    // The reset comes before the table is written, so that it cannot wipe the new entries.
    write_switch(sw, "reset", "1");
    write_switch(sw, "enable_vlan", "1");
    for (int i = 0; i < SWITCH_VLANS; ++i) {
        std::string ports = nv("vlan" + std::to_string(i) + "ports");
        if (ports.empty())
            continue;
        if (has_line_break(ports)) {
            vl_loginfo(FACILITY, "vlan%dports holds a line break, not written", i);
            continue;
        }
        write_switch(sw, "vlan/" + std::to_string(i) + "/ports", ports);
    }
    eval_va("vconfig", "set_name_type", "VLAN_PLUS_VID_NO_PAD");
    if (!raw_inet_socket_available())
        return;
    for (int i = 0; i < SWITCH_VLANS; ++i) {
        // Two lookups lead to the parent: if vlan1hwname is "et0", the address comes from
        // et0macaddr, and VLAN 1 is added to the interface that has this address.
        std::string hwname = nv("vlan" + std::to_string(i) + "hwname");
        std::optional<EtherAddr> mac = hwname.empty() ? std::nullopt : ether_atoe(nv(hwname + "macaddr"));
        if (!mac)
            continue;
        std::string name = interface_with_mac(*mac);
        if (name.empty())
            continue;
        if (!ifisup(name.c_str()))
            eval_va("ifconfig", name, "0.0.0.0", "up");
        eval_va("vconfig", "add", name, std::to_string(i));
    }
}

void start_setup_vlans() {
    if (!nvram_exists("port5vlans") || nvram_match("vlans", "0"))
        return;
    // On a VDSL WAN the call only sets vdsl_state to "0" and leaves, unless fromvdsl is "1".
    if (nvram_match("wan_vdsl", "1") && !nvram_match("fromvdsl", "1")) {
        nvram_set("vdsl_state", "0");
        return;
    }
    std::string count = nv("portvlan_count");
    int n = sv_valid_range(count, 0, SWITCH_VLANS) ? atoi(count.c_str()) : 0;
    if (!count.empty() && !sv_valid_range(count, 0, SWITCH_VLANS))
        vl_loginfo(FACILITY, "portvlan_count \"%s\" is not 0 to %d, using 0", vl_cut(count, 32).c_str(), SWITCH_VLANS);
    // Port lists may use two indexes beyond the count, n and n + 1. They can get a CPU interface
    // and a port mode, but the loops at the end write only the first n lists to the switch.
    std::vector<std::string> members(n + 2);
    std::vector<int> ids(n + 2);
    std::vector<std::string> list = foreach_words(nv("portvlanlist"));
    // An index without a valid entry in portvlanlist is its own VLAN id. With a count of 3 and the
    // list "10 20" the ids are 10, 20, 2, 3 and 4.
    for (int k = 0; k < n + 2; ++k)
        ids[k] = k < static_cast<int>(list.size()) && sv_valid_range(list[k], 0, 4095) ? atoi(list[k].c_str()) : k;
    std::string sw = find_switch_interface();
    int map[SWITCH_PORTS];
    getPortMapping(map);
    int mark = cpu_mark();

    for (int p = 0; p < SWITCH_PORTS; ++p) {
        std::string key = "port" + std::to_string(p) + "vlans";
        if (nv(key).empty())
            continue;
        PortFlags f = parse_port_list(nv(key));
        for (int v : f.vlans) {
            if (v >= n + 2) {
                vl_loginfo(FACILITY, "%s: VLAN index %d is beyond portvlan_count, ignored", key.c_str(), v);
                continue;
            }
            // Port 5 is the CPU port, so each VLAN in its list also needs an interface on the
            // router's side.
            if (p == 5)
                cpu_vlan_interface(sw, ids[v]);
            // map turns the configured port into the switch's own number; a tagged port mapped to
            // 3 adds " 3t".
            std::string word = " " + std::to_string(map[p]) + (f.tagged ? "t" : "");
            if (members[v].size() + word.size() < MEMBER_TEXT)
                members[v] += word;
            else
                vl_loginfo(FACILITY, "member list of VLAN index %d is full, port %d left out", v, map[p]);
            set_port_mode(sw, map[p], f);
        }
    }
    for (int i = 0; i < n; ++i)
        members[i] = final_members(members[i], mark);
    // All lists are blanked before the first is filled, so a port that moves between these VLANs
    // is not a member of both the old and the new one meanwhile.
    for (int i = 0; i < n; ++i)
        write_switch(sw, "vlan/" + std::to_string(ids[i]) + "/ports", " ");
    for (int i = 0; i < n; ++i) {
        fprintf(stderr, "configure vlan ports to %s\n", members[i].c_str());
        write_switch(sw, "vlan/" + std::to_string(ids[i]) + "/ports", members[i]);
    }
}
