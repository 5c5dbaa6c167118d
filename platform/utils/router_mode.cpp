/*
 * Answers questions about the router's configured role by reading the settings on each call, with
 * no state kept here, so a changed setting shows in the next answer.
 */
#include "platform/utils/router_mode.h"

#include <cstring>

#include "platform/nvram/nvram.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/wan_types.h"
#include "platform/wireless/radios.h"

namespace {
constexpr const char *STATION_MODES[] = {"sta", "wet", "apsta", "apstawet"};
}  // namespace

bool has_gateway() {
    if (!nvram_exists("wk_mode") || nvram_match("wk_mode", "gateway"))
        return true;
    return nvram_match("wk_mode", "olsr") && nvram_matchi("olsrd_gateway", 1);
}

bool wanactive(const char *wan_ipaddr) {
    // The null test has to come before strcmp, which takes no null pointer.
    if (wan_type().disabled || !wan_ipaddr)
        return false;
    return sv_valid_ipaddr(wan_ipaddr) && strcmp(wan_ipaddr, "0.0.0.0") != 0;
}

std::string getSTA() {
    const int radios = getdevicecount();
    for (int n = 0; n < radios; ++n) {
        // Radios are tried in ascending order: if only wlan1 and wlan2 are stations, the result is
        // "wlan1".
        const char *mode = nvram_nget("wlan%d_mode", n);
        for (const char *station : STATION_MODES)
            if (strcmp(mode, station) == 0)
                return "wlan" + std::to_string(n);
    }
    return {};
}

int doMultiCast() {
    return nvram_match("block_multicast", "0") ? 1 : 0;
}
