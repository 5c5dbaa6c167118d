// User bridges ("bridges": name>...): brought up with their address, and one
// accept rule each.
#include <string>

#include "firewall/builders.h"
#include "firewall/fw_values.h"
#include "firewall/rule_file.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/exec.h"
#include "platform/utils/strings.h"

namespace {

// Walks the `bridges` setting, brings up the bridges that exist and writes one rule for each that
// sends its traffic to the target in ctx.log_accept. A name must pass the interface-name check and
// be present on the system before bring_up touches it. Building rules therefore also changes live
// interfaces, again on each call.
constexpr size_t ENTRY_SIZE = 256;
constexpr size_t NAME_SIZE = 128;

bool usable_address(const char *key) {
    return nvram_exists(key) && nvram_invmatch(key, "0.0.0.0");
}

void bring_up(const std::string &bridge) {
    std::string ip_key = bridge + "_ipaddr", mask_key = bridge + "_netmask";
    if (usable_address(ip_key.c_str()) && usable_address(mask_key.c_str()) &&
        sv_valid_ipaddr(nvram_safe_get(ip_key.c_str())) && sv_valid_netmask(nvram_safe_get(mask_key.c_str())))
        eval_va("ifconfig", bridge, nvram_safe_get(ip_key.c_str()), "netmask", nvram_safe_get(mask_key.c_str()), "up");
    else
        eval_va("ifconfig", bridge, "up");
}

}  // namespace

void emit_bridge_rules(const FwContext &ctx, const char *chain, bool forward) {
    const char *a = ctx.log_accept.c_str();
    for (const std::string &entry : foreach_words(nvram_safe_get("bridges"), " ", ENTRY_SIZE)) {
        std::optional<std::string> name = getentrybyidx(entry, 0);
        if (!name || name->empty())
            return;
        std::string bridge = vl_cut(*name, NAME_SIZE);
        if (!fw_is_ifname(bridge)) {
            fw_skip("bridge", entry, "not an interface name");
            continue;
        }
        if (!ifexists(bridge.c_str()))
            continue;
        bring_up(bridge);
        // OUTPUT has to match with -o, because iptables accepts no -i there. A forward call
        // without a WAN name falls through to the plain chain rules.
        if (forward && !ctx.wan_if.empty())
            emit_forward_rule("-i %s -o %s -j %s", bridge.c_str(), ctx.wan_if.c_str(), a);
        else if (std::string(chain) == "OUTPUT")
            emit_chain_rule("%s -o %s -j %s", chain, bridge.c_str(), a);
        else
            emit_chain_rule("%s -i %s -j %s", chain, bridge.c_str(), a);
    }
}
