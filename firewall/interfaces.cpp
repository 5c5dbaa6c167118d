// Interface and WAN-type tests shared by the builders.
#include "firewall/builders.h"
#include "firewall/firewall.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/iflist.h"
#include "platform/utils/strings.h"

std::vector<std::string> other_interfaces(const FwContext &ctx, const std::string &wan, size_t word_size) {
    std::vector<std::string> out;
    std::string lan = nvram_safe_get("lan_ifname");
    for (std::string &word : foreach_words(ctx.iflist, " ", word_size))
        if (word != wan && word != lan)
            out.push_back(std::move(word));
    return out;
}

bool dual_access_wan() {
    return nvram_match("wan_proto", "pppoe_dual") ||
           ((nvram_match("wan_proto", "pptp") || nvram_match("wan_proto", "l2tp")) &&
            nvram_matchi("wan_dualaccess", 1));
}

bool wan_configured() {
    return !nvram_match("wan_proto", "disabled");
}
