// Which hardware address the WAN carrier gets.
#include <string>

#include "platform/board/board.h"
#include "platform/board/hwaddr.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/mac.h"
#include "wan/wan_bringup.h"

namespace wan {

namespace {

// Board family whose radio holds the address of a wireless-client WAN.
constexpr int BRAND_RADIO_WAN = 48409;

std::string raised(std::string mac, int times) {
    for (int i = 0; i < times; ++i) MAC_ADD(mac);
    return mac;
}

// The WAN behind a wireless client uses its own derived address.
std::string client_wan_hwaddr() {
    if (nvram_match("port_swap", "1")) {
        std::string et1 = nvram_safe_get("et1macaddr");
        return et1.empty() ? raised(nvram_safe_get("et0macaddr"), 3) : raised(et1, 2);
    }
    if (getRouterBrand() == BRAND_RADIO_WAN)
        return nvram_safe_get("pci/1/1/macaddr");
    return raised(getSystemMac(), 2);
}

}  // namespace

std::string choose_wan_hwaddr(const WanType &type, const std::string &carrier, const std::string &clientif) {
    std::string clone = nvram_safe_get("def_hwaddr");
    if (nvram_match("mac_clone_enable", "1") && !clone.empty() && clone != "00:00:00:00:00:00")
        return clone;
    if (!clientif.empty() && (carrier == clientif || type.ppp_carried))
        return client_wan_hwaddr();
    return get_wan_default_mac();
}

}  // namespace wan
