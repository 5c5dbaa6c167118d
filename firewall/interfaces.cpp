// Interface and WAN-type tests shared by the builders.
#include "firewall/builders.h"
#include "firewall/firewall.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/iflist.h"
#include "platform/utils/strings.h"
#include "platform/utils/wan_types.h"

std::vector<std::string> other_interfaces(const FwContext &ctx, const std::string &wan, size_t word_size) {
    std::vector<std::string> out;
    std::string lan = nvram_safe_get("lan_ifname");
    for (std::string &word : foreach_words(ctx.iflist, " ", word_size))
        if (word != wan && word != lan)
            out.push_back(std::move(word));
    return out;
}

// Dual PPPoE always reaches its underlay's network; a tunnel when the user asks.
bool dual_access_wan() {
    const WanType &t = wan_type();
    return t.id == WanProto::PPPOE_DUAL || (t.tunnel && nvram_matchi("wan_dualaccess", 1));
}

bool wan_configured() { return !wan_type().disabled; }
