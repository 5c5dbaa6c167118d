// Row vlantagging: VLAN interfaces "<parent>.<id>" from `vlan_tags`
// (parent>id>priority>kind; kind "1" = 802.1ad, "0" or none = 802.1Q).
#include <optional>
#include <string>
#include <vector>

#include "lan/lan.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "wan/wan.h"

namespace {

// Creates and removes tagged VLAN interfaces from the vlan_tags setting. vlan_tags parses and
// checks the entries into VlanTag records; start_vlantagging creates each interface with the tool
// for its kind, ip for 802.1ad and vconfig for 802.1Q, and passes it to address_vlan.
// stop_vlantagging reads the setting again, so it removes only interfaces that are still listed at
// that time.
enum class Kind { Q, AD, OTHER };

struct VlanTag {
    std::string parent, id, prio, name;
    Kind kind;
};

// The entries up to the first one without parent or id; entries with bad
// values are left out (logged).
std::vector<VlanTag> vlan_tags() {
    std::vector<VlanTag> tags;
    for (const std::string &entry : foreach_words(nvram_safe_get("vlan_tags"), " ", 256)) {
        std::optional<std::string> parent = getentrybyidx(entry, 0), id = getentrybyidx(entry, 1);
        if (!parent || !id || parent->empty() || id->empty())
            break;
        std::string prio = getentrybyidx(entry, 2).value_or("");
        std::string kind = getentrybyidx(entry, 3).value_or("0");
        if (prio.empty())
            prio = "0";
        // "eth0>5>3>1" becomes eth0.5 with priority 3 as 802.1ad. A kind such as "2" becomes
        // OTHER, which stays in the result but is passed over by both start and stop.
        VlanTag tag{*parent, *id, prio, *parent + "." + *id,
                    kind == "1" ? Kind::AD : kind == "0" || kind.empty() ? Kind::Q : Kind::OTHER};
        // The joined name is checked besides the parent, because the added "." and id make it
        // longer.
        if (!valid_ifname(tag.parent) || !sv_valid_range(tag.id, 0, 4095) || !sv_valid_range(tag.prio, 0, 7) ||
            !valid_ifname(tag.name)) {
            vl_loginfo("vlantagging", "entry \"%s\" skipped: bad field", vl_cut(entry, 64).c_str());
            continue;
        }
        tags.push_back(tag);
    }
    return tags;
}

void address_vlan(const VlanTag &tag) {
    // Bridged is the default: the interface comes up without an address and is not put into a
    // bridge here.
    if (nvram_default_geti((tag.name + "_bridged").c_str(), 1) == 1) {
        eval_va("ifconfig", tag.name, "0.0.0.0", "up");
        return;
    }
    std::string ip = nvram_safe_get((tag.name + "_ipaddr").c_str());
    std::string mask = nvram_safe_get((tag.name + "_netmask").c_str());
    if (sv_valid_ipaddr(ip) && sv_valid_netmask(mask))
        eval_va("ifconfig", tag.name, ip, "netmask", mask, "up");
    else
        vl_loginfo("vlantagging", "%s: bad address %s/%s", tag.name.c_str(), ip.c_str(), mask.c_str());
}

void create_8021ad(const VlanTag &tag) {
    std::vector<std::string> argv = {"ip",   "link", "add",     "link", tag.parent, "name", tag.name,
                                     "type", "vlan", "proto",   "802.1ad", "id",    tag.id, "egress-qos-map"};
    // Every one of the eight internal priorities is mapped to the same tag priority: for 3 the
    // arguments run from "0:3" to "7:3".
    for (int p = 0; p < 8; ++p)
        argv.push_back(std::to_string(p) + ":" + tag.prio);
    eval_argv(argv);
}

void create_8021q(const VlanTag &tag) {
    // This name type makes vconfig create "eth0.5" for parent eth0 and id 5. The egress calls
    // below use tag.name and depend on that match.
    eval_va("vconfig", "set_name_type", "DEV_PLUS_VID_NO_PAD");
    eval_va("vconfig", "add", tag.parent, tag.id);
    for (int p = 0; p < 8; ++p)
        eval_va("vconfig", "set_egress_map", tag.name, std::to_string(p), tag.prio);
}

}  // namespace

void start_vlantagging() {
    std::vector<VlanTag> tags = vlan_tags();
    // The 802.1ad interfaces come first, so an 802.1Q entry can use one as its parent wherever the
    // two stand in the setting.
    for (const VlanTag &tag : tags) {
        if (tag.kind != Kind::AD)
            continue;
        create_8021ad(tag);
        address_vlan(tag);
    }
    for (const VlanTag &tag : tags) {
        if (tag.kind != Kind::Q)
            continue;
        create_8021q(tag);
        address_vlan(tag);
    }
    start_set_routes();
}

void stop_vlantagging() {
    eval_va("vconfig", "set_name_type", "DEV_PLUS_VID_NO_PAD");
    std::vector<VlanTag> tags = vlan_tags();
    // Removal runs in the opposite order to creation: 802.1Q interfaces go before the 802.1ad ones
    // they may sit on.
    for (const VlanTag &tag : tags)
        if (tag.kind == Kind::Q && ifexists(tag.name.c_str()))
            eval_va("vconfig", "rem", tag.name);
    for (const VlanTag &tag : tags)
        if (tag.kind == Kind::AD && ifexists(tag.name.c_str()))
            eval_va("ip", "link", "delete", tag.name);
}
