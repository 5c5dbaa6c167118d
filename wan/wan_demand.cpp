// Dial on demand: the first packet makes the link dial.
#include <cstdio>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/ifparams.h"
#include "platform/utils/netif.h"
#include "wan/wan.h"
#include "wan/wan_common.h"
#include "wan/wan_demand.h"

namespace wan {

namespace {

constexpr const char *DEMAND_IF = "ppp0";
constexpr int UP_ATTEMPTS = 6;
constexpr int READ_ATTEMPTS = 4;
constexpr unsigned FORCE_DIAL_DELAY = 3;

}  // namespace

// Success ends the loop without a sleep, while six failures cost six seconds. The caller is not
// told of a failure and carries on.
void bring_up_demand_interface(const char *ifname) {
    for (int i = 0; i < UP_ATTEMPTS && ifconfig(ifname, IFUP, nullptr, nullptr) != 0; ++i)
        wait_seconds(1);
}

std::string read_demand_address(const char *ifname, std::string (*read)(const char *)) {
    std::string value;
    for (int i = 1; i <= READ_ATTEMPTS; ++i) {
        value = read(ifname);
        if (!value.empty() || i == READ_ATTEMPTS)
            break;
        // Comes before the sleep, because perror prints errno and a later call could change it.
        perror(ifname);
        wait_seconds(1);
    }
    return value.empty() ? ANY_ADDR : value;
}

void demand_dial_completion(const char *action_name) {
    bring_up_demand_interface(DEMAND_IF);
    nvram_set("wan_ipaddr", read_demand_address(DEMAND_IF, get_ifaddr4).c_str());
    nvram_set("wan_netmask", HOST_MASK);
    nvram_set("wan_gateway", read_demand_address(DEMAND_IF, get_ifpeer4).c_str());
    wan_done(DEMAND_IF);
    // The request is cleared once served, so a later completion does not force another dial.
    if (nvram_match("action_service", action_name)) {
        wait_seconds(FORCE_DIAL_DELAY);
        start_force_to_dial();
        nvram_unset("action_service");
    }
}

}  // namespace wan
