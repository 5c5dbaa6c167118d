/*
 * Creates and removes VLAN interfaces with vconfig; both directions take the name from
 * vdsl_vlan_name, so removal looks for exactly what creation made.
 */
#include "wan/vdsl_vlans.h"

#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"

namespace wan {

namespace {
constexpr size_t NAME_BUF = 32;
}

std::string vdsl_base(const std::string &wan_ifname) {
    // vlan2 gives eth0, while eth1 comes back unchanged.
    return wan_ifname.starts_with("vlan") ? "eth0" : wan_ifname;
}

std::string vdsl_vlan_name(const std::string &base, int id) {
    return vl_cut(vl_sprintf("%s.%04d", base.c_str(), id), NAME_BUF);
}

std::string make_vdsl_vlan(const std::string &base, int id) {
    std::string name = vdsl_vlan_name(base, id);
    if (valid_ifname(base) && !ifexists(name.c_str())) {
        // The name type must be set before the add: with DEV_PLUS_VID, vconfig names VLAN 7 on
        // eth0 "eth0.0007", the padded form that vdsl_vlan_name builds.
        eval_va("vconfig", "set_name_type", "DEV_PLUS_VID");
        eval_va("vconfig", "add", base, std::to_string(id));
        eval_va("ifconfig", name, "up");
    }
    return name;
}

void remove_vdsl_vlans(const std::string &base) {
    int order[2] = {8, 7};
    if (base == "eth0")
        order[0] = 7, order[1] = 8;
    for (int id : order) {
        std::string name = vdsl_vlan_name(base, id);
        if (ifexists(name.c_str()))
            eval_va("vconfig", "rem", name);
    }
}

}  // namespace wan
