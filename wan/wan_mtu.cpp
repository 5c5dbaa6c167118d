// The MTU rules of the WAN start: bounds per connection type, and which MTU
// the carrier interface gets (PPP-carried types put theirs into pppd's options).
#include <cstdlib>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/iflist.h"
#include "wan/wan_bringup.h"

namespace wan {

namespace {

constexpr int ETHERNET_MTU = 1500;
constexpr int PPPOE_MTU = 1492;
constexpr int MIN_MTU = 576;
constexpr int TUNNEL_MAX_MTU = 1460;
constexpr int TUNNEL_MIN_MTU = 1200;

void clamp_wan_mtu(int low, int high) {
    int m = nvram_geti("wan_mtu");
    if (m > high)
        nvram_seti("wan_mtu", high);
    else if (m < low)
        nvram_seti("wan_mtu", low);
}

}  // namespace

int apply_mtu_rules(const WanType &type, const std::string &carrier) {
    bool user_set = !nvram_match("mtu_enable", "0");
    if (type.pppoe) {
        if (!user_set) {
            nvram_seti("mtu_enable", 1);
            nvram_seti("wan_mtu", PPPOE_MTU);
        } else {
            clamp_wan_mtu(MIN_MTU, PPPOE_MTU);
        }
    } else if (type.tunnel) {
        clamp_wan_mtu(TUNNEL_MIN_MTU, TUNNEL_MAX_MTU);
    } else if (!user_set) {
        nvram_seti("wan_mtu", ETHERNET_MTU);
    } else if (nvram_geti("wan_mtu") < MIN_MTU) {
        nvram_seti("wan_mtu", MIN_MTU);
    }
    int mtu = atoi(getMTU(carrier.c_str()).c_str());
    int wanted = nvram_geti("wan_mtu");
    if (!type.ppp_carried && wanted != ETHERNET_MTU)
        mtu = wanted;
    return mtu;
}

}  // namespace wan
