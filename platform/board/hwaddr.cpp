// Hardware addresses derived from the board's base address: the LAN's, the
// WAN's default and the base the other interfaces derive from.
#include "platform/board/hwaddr.h"

#include <string>

#include "platform/board/board.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/log.h"
#include "platform/utils/mac.h"
#include "platform/utils/strings.h"
#include "platform/utils/wan_types.h"

namespace {

// Board family whose base address already is the WAN's.
constexpr int BRAND_WAN_IS_BASE = 48409;
// Board family whose factory `et0macaddr` may lack separators; its LAN address
// then derives from the radio's.
constexpr int BRAND_RADIO_DERIVED_LAN = 15895;

bool port_swap() { return nvram_match("port_swap", "1"); }

}  // namespace

std::string get_base_hwaddr() {
    std::string mac = getSystemMac();
    if (!port_swap())
        return mac;
    std::string et1 = nvram_safe_get("et1macaddr");
    if (!et1.empty())
        return et1;
    MAC_ADD(mac);
    return mac;
}

std::string get_wan_default_mac() {
    std::string mac = getSystemMac();
    if (mac.empty() || getRouterBrand() == BRAND_WAN_IS_BASE || wan_type().disabled)
        return mac;
    MAC_ADD(mac);
    if (port_swap()) {
        std::string et1 = nvram_safe_get("et1macaddr");
        if (!et1.empty())
            mac = et1;
        MAC_ADD(mac);
    }
    return mac;
}

void assign_lan_hwaddr(const char *ifname) {
    std::string current = get_hwaddr(ifname);
    if (!current.empty()) {
        if (nvram_match("lan_hwaddr", ""))
            nvram_set("lan_hwaddr", current.c_str());
        std::string et0 = nvram_safe_get("et0macaddr");
        if (getRouterBrand() == BRAND_RADIO_DERIVED_LAN && et0.size() == 12) {
            std::string radio = vl_cut(nvram_safe_get("wl0_hwaddr"), 32);
            if (ether_atoe(radio)) {
                MAC_SUB(radio);
                nvram_set("et0macaddr", radio.c_str());
                nvram_unset("lan_hwaddr");
                nvram_unset("wan_hwaddr");
                nvram_commit();
                eval_va("event", "5", "1", "15");
            } else {
                vl_loginfo("lan", "wl0_hwaddr \"%s\" is no address, et0macaddr kept", radio.c_str());
            }
        }
    }
    if (nvram_match("lan_hwaddr", ""))
        nvram_set("lan_hwaddr", nvram_safe_get("et0macaddr"));
    set_hwaddr(ifname, nvram_safe_get("lan_hwaddr"));
}
