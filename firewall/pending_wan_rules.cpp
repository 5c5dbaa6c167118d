// The filter rules while the WAN is configured but has no address yet (boot
// before the first lease, a lease lost in an outage, a tunnel not yet up).
//
// Connection tracking stays on, so the replies to what the router itself
// opened pass: the DHCP client's exchange, and the underlay of a PPPoE, PPTP
// or L2TP dial-out. DHCP replies are accepted as such (an offer to the
// broadcast address is no reply to conntrack). New connections arriving on
// the WAN, for the router or forwarded into the LAN, are dropped.
#include <string>
#include <vector>

#include "firewall/builders.h"
#include "firewall/fw_values.h"
#include "firewall/rule_file.h"
#include "platform/utils/wanface.h"

namespace {

// The physical WAN interface: the carrier of a PPP-type link, else the WAN
// face (checked with the build context); "" when there is none to name.
std::string physical_wan(const FwContext &ctx) {
    if (!wan_proto_is_ppp())
        return ctx.wan_if;
    std::string carrier = get_wan_carrier();
    if (carrier.empty() || fw_is_ifname(carrier))
        return carrier;
    fw_skip("WAN interface", carrier, "not an interface name");
    return {};
}

}  // namespace

void build_pending_wan_rules(const FwContext &ctx) {
    const char *a = ctx.log_accept.c_str(), *d = ctx.log_drop.c_str();
    std::string physical = physical_wan(ctx);
    // New connections are dropped on the WAN face too once it exists (the
    // PPP interface of a link coming up).
    std::vector<std::string> wan;
    for (const std::string &ifname : {physical, ctx.wan_if})
        if (!ifname.empty() && (wan.empty() || wan.front() != ifname))
            wan.push_back(ifname);
    emit_input_rule("-m state --state RELATED,ESTABLISHED -j %s", a);
    if (!physical.empty())
        emit_input_rule("-i %s -p udp --sport 67 --dport 68 -j %s", physical.c_str(), a);
    for (const std::string &ifname : wan)
        emit_input_rule("-i %s -m state --state NEW -j %s", ifname.c_str(), d);
    emit_iface_input_rules(ctx, 80);
    emit_forward_rule("-m state --state RELATED,ESTABLISHED -j %s", a);
    for (const std::string &ifname : wan)
        emit_forward_rule("-i %s -m state --state NEW -j %s", ifname.c_str(), d);
}
