// The board's wired and wireless ports and which of them is the WAN port.
#include <string>

#include "lan/lan.h"
#include "platform/board/board.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/router_mode.h"
#include "platform/utils/strings.h"
#include "platform/utils/wan_types.h"
#include "platform/utils/wifi_roles.h"

namespace {

struct BoardPorts {
    int brand;  // 0: every other family
    const char *lan_ports;
    const char *wan_port;
};

constexpr BoardPorts PORT_TABLE[] = {
    {10511, "ixp0 eth0 eth1 wlan0 wlan1 wlan2 wlan3 ofdm", "ixp0"},
    {0, "ixp0 ixp1 eth0 eth1 wlan0 wlan1 wlan2 wlan3 ofdm", "ixp1"},
};

const BoardPorts &board_ports() {
    int brand = getRouterBrand();
    for (const BoardPorts &row : PORT_TABLE)
        if (row.brand == brand || row.brand == 0)
            return row;
    return PORT_TABLE[0];  // not reached: the last row matches every family
}

}  // namespace

std::string lan_port_list() { return board_ports().lan_ports; }

// A radio, a mobile link or no WAN at all: no wired WAN port.
std::string choose_wan_port() {
    if (!getSTA().empty() || !getWET().empty() || wan_type().mobile || wan_type().disabled)
        return "";
    std::string chosen = vl_cut(nvram_safe_get("wan_ifname2"), 64);
    if (chosen.empty())
        return board_ports().wan_port;
    if (valid_ifname(chosen))
        return chosen;
    vl_loginfo("lan", "wan_ifname2 \"%s\" is no interface name, using %s", chosen.c_str(), board_ports().wan_port);
    return board_ports().wan_port;
}
