// Dial on demand: pppd creates ppp0 at once with placeholder addresses, and
// the WAN is completed on those; the first packet then makes the link dial.
#include <cstdio>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/ifparams.h"
#include "platform/utils/netif.h"
#include "wan/wan.h"
#include "wan/wan_bringup.h"
#include "wan/wan_common.h"

namespace wan {

namespace {

constexpr const char *DEMAND_IF = "ppp0";
constexpr int UP_ATTEMPTS = 6;
constexpr int READ_ATTEMPTS = 4;
constexpr unsigned FORCE_DIAL_DELAY = 3;

// Up to READ_ATTEMPTS reads; the last result is used whatever it is.
std::string read_with_retries(std::string (*read)(const char *)) {
    std::string value;
    for (int i = 1; i <= READ_ATTEMPTS; ++i) {
        value = read(DEMAND_IF);
        if (!value.empty() || i == READ_ATTEMPTS)
            break;
        perror(DEMAND_IF);
        wait_seconds(1);
    }
    return value.empty() ? ANY_ADDR : value;
}

}  // namespace

void demand_dial_completion(const char *action_name) {
    for (int i = 0; i < UP_ATTEMPTS && ifconfig(DEMAND_IF, IFUP, nullptr, nullptr) != 0; ++i)
        wait_seconds(1);
    nvram_set("wan_ipaddr", read_with_retries(get_ifaddr4).c_str());
    nvram_set("wan_netmask", HOST_MASK);
    nvram_set("wan_gateway", read_with_retries(get_ifpeer4).c_str());
    wan_done(DEMAND_IF);
    if (nvram_match("action_service", action_name)) {
        wait_seconds(FORCE_DIAL_DELAY);
        start_force_to_dial();
        nvram_unset("action_service");
    }
}

}  // namespace wan
