// One LAN member: into its bridge, or addressed on its own.
#include <string>

#include "lan/lan.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/bridge.h"
#include "platform/utils/bridge_config.h"
#include "platform/utils/exec.h"
#include "platform/utils/netif.h"

namespace {

// The value of "<if>_<suffix>", or null when it is empty (left unchanged).
const char *optional_setting(const char *ifname, const char *suffix) {
    const char *value = nvram_safe_get((std::string(ifname) + suffix).c_str());
    return *value ? value : nullptr;
}

}  // namespace

void attach_lan_interface(const char *ifname) {
    if (nvram_default_geti((std::string(ifname) + "_bridged").c_str(), 1) == 1) {
        br_add_interface(getBridge(ifname).c_str(), ifname);
        return;
    }
    ifconfig(ifname, IFUP, optional_setting(ifname, "_ipaddr"), optional_setting(ifname, "_netmask"));
    log_eval_va("gratarp", ifname);
}
