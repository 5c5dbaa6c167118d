/*
 * Leases and classless routes are compared with the networks the router already has, and refused
 * with a text that names the first conflict found. Both checks end in the same gateway test, and
 * an empty optional means no objection. The lease check collects the local subnets itself, while
 * the route check takes a list from its caller, so one list can serve several routes.
 */
#include "wan/lease_check.h"

#include "platform/nvram/nvram.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "wan/wan_common.h"

namespace wan {

namespace {

// The result points into locals and is valid only while that vector lives unchanged.
const IfNet *overlapping(const Ipv4Net &net, const std::vector<IfNet> &locals) {
    for (const IfNet &local : locals)
        if (ipv4_nets_overlap(net, local.net))
            return &local;
    return nullptr;
}

std::string of_local(const IfNet &local) {
    return "the local subnet " + ipv4_net_text(local.net) + " of " + local.ifname;
}

// A gateway is one address: a host network.
std::optional<std::string> gateway_refusal(const std::string &gateway, const std::vector<IfNet> &locals) {
    // A gateway that does not parse raises no objection here; a lease without a router arrives as
    // empty text.
    std::optional<uint32_t> gw = ipv4_parse(gateway);
    if (!gw)
        return std::nullopt;
    if (const IfNet *local = overlapping(Ipv4Net{*gw, ~uint32_t{0}}, locals))
        return "gateway " + gateway + " is inside " + of_local(*local);
    return std::nullopt;
}

std::optional<std::string> lease_refusal(const Lease &lease, const std::string &lease_if) {
    std::string mask = lease.subnet.value_or(HOST_MASK);
    // A zero mask would make the network cover every address, so it is refused before the
    // comparison.
    if (mask == ANY_ADDR)
        return "netmask " + mask;
    std::vector<IfNet> locals = local_subnets(lease_if);
    if (std::optional<Ipv4Net> net = ipv4_net(lease.ip.value_or(""), mask))
        if (const IfNet *local = overlapping(*net, locals))
            return "address " + *lease.ip + "/" + std::to_string(getmask(mask)) + " overlaps " + of_local(*local);
    return gateway_refusal(lease.router.value_or(""), locals);
}

}  // namespace

std::vector<IfNet> local_subnets(const std::string &lease_if) {
    std::vector<IfNet> locals;
    // The LAN is taken from the settings as well, so it counts even while its interface has no
    // address. Listing it twice does not change an overlap test.
    if (std::optional<Ipv4Net> lan = ipv4_net(nvram_safe_get("lan_ipaddr"), nvram_safe_get("lan_netmask")))
        locals.push_back({nvram_safe_get("lan_ifname"), *lan});
    for (const IfNet &n : ipv4_interface_networks(lease_if.c_str())) locals.push_back(n);
    return locals;
}

bool lease_refused(const Lease &lease, const std::string &lease_if) {
    // udhcpc names its interface; without it the lease is the WAN port's.
    std::optional<std::string> refusal =
        lease_refusal(lease, lease_if.empty() ? std::string(nvram_safe_get("wan_ifname")) : lease_if);
    if (refusal)
        vl_loginfo("udhcpc", "lease of %s refused: %s", lease.ip.value_or("no address").c_str(), refusal->c_str());
    return refusal.has_value();
}

std::optional<std::string> route_refusal(const Ipv4Net &dst, const std::string &gateway,
                                         const std::vector<IfNet> &locals) {
    if (const IfNet *local = overlapping(dst, locals))
        return "network " + ipv4_net_text(dst) + " overlaps " + of_local(*local);
    return gateway_refusal(gateway, locals);
}

}  // namespace wan
