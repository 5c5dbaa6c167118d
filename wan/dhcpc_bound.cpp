// dhcpc_bound: a lease was bound or renewed. The lease is stored, the
// interface configured, and the WAN start completed (or, under a tunnel, the
// tunnel's own start continued).
#include <string>

#include "core/daemon_control.h"
#include "firewall/firewall.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/dns_list.h"
#include "platform/utils/exec.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/resolve.h"
#include "platform/utils/route.h"
#include "platform/utils/wan_types.h"
#include "services/auxiliary.h"
#include "wan/dhcp_lease.h"
#include "wan/lease_check.h"
#include "wan/wan.h"
#include "wan/wan_common.h"

namespace wan {

namespace {

constexpr size_t LEASE_ADDR_CHARS = 16;  // 15 characters held
constexpr size_t SERVER_BUF = 64;

// The lease is the physical interface's under a tunnel; wan_netmask stays.
bool underlay_mode() {
    // dhcp_first is null for a WAN type that has no such setting, so it is tested before it is
    // used as a key; null means no underlay.
    const char *dhcp_first = wan_type().dhcp_first;
    return dhcp_first && nvram_match(dhcp_first, "1");
}

// The result of learn_lease. dhcpc_bound goes on to the firewall, the interface and the routes
// only when changed is true.
struct Learned {
    bool changed = false;
    std::string ip, mask;  // what the interface gets
};

// Stores f; true when the stored value changed.
bool store(const LeaseField &f, const std::string &value) {
    // The comparison has to come before nvram_set, or the stored value would always equal the new
    // one.
    bool differs = value != nvram_safe_get(f.key);
    nvram_set(f.key, value.c_str());
    return differs;
}

// Fields the lease does not carry are skipped, so their stored values stay. A new DNS list or
// lease time is stored but does not set changed, and under a tunnel neither does a new address or
// mask.
Learned learn_lease(const Lease &lease, bool underlay) {
    Learned l;
    if (lease.ip) {
        // store runs in both modes, so the address is recorded under a tunnel too; only the use of
        // its result differs.
        bool differs = store(LEASE_IP, *lease.ip);
        if (underlay)
            l.ip = lease.ip->substr(0, LEASE_ADDR_CHARS - 1);
        else
            l.changed |= differs;
    }
    if (lease.subnet) {
        if (underlay)
            l.mask = lease.subnet->substr(0, LEASE_ADDR_CHARS - 1);
        else
            l.changed |= store(LEASE_SUBNET, *lease.subnet);
    }
    if (lease.router)
        l.changed |= store(LEASE_ROUTER, *lease.router);
    if (lease.dns)
        store(LEASE_DNS, *lease.dns);
    if (lease.domain)
        l.changed |= store(LEASE_DOMAIN, *lease.domain);
    if (lease.seconds) {
        store(LEASE_SECONDS, *lease.seconds);
        // The end is written anew for each lease that carries a time, even the same one, because
        // the period counts from now. atol gives 0 for text that does not start with a number,
        // which records a lease ending at once.
        write_lease_expiry(atol(lease.seconds->c_str()));
    }
    // Outside a tunnel the interface gets what the settings now hold, so a lease that lacks the
    // address or the mask is completed from the stored values.
    if (!underlay) {
        l.ip = nvram_safe_get("wan_ipaddr");
        l.mask = nvram_safe_get("wan_netmask");
    }
    return l;
}

// A gateway outside the leased subnet (ISPs hand out /32 leases) is reached
// on the link itself.
void route_gateway_on_link(const std::string &ifname, const Learned &l) {
    std::string gw = nvram_safe_get("wan_gateway");
    std::optional<Ipv4Net> subnet = ipv4_net(l.ip, l.mask);
    std::optional<uint32_t> gw_addr = ipv4_parse(gw);
    if (!subnet || !gw_addr || gw == ANY_ADDR || ipv4_nets_overlap(*subnet, Ipv4Net{*gw_addr, ~uint32_t{0}}))
        return;
    add_host_route(ifname.c_str(), gw.c_str(), nullptr);
}

// Copies the gateway of the physical link to wan_gateway_buf, through which continue_pptp and
// continue_l2tp route the tunnel server. When there is no gateway the copy is removed, so that one
// from an earlier lease is not used.
void keep_physical_gateway() {
    if (nvram_exists("wan_gateway"))
        nvram_set("wan_gateway_buf", nvram_safe_get("wan_gateway"));
    else
        nvram_unset("wan_gateway_buf");
}

// Resolves the tunnel server into `ip_key`, unless the name does not resolve.
void resolve_server(const char *name_key, const char *ip_key) {
    std::string server = setting_cut(name_key, SERVER_BUF);
    std::string ip = getIPFromName(server.c_str());
    if (ip != ANY_ADDR)
        nvram_set(ip_key, ip.c_str());
}

// Must run before resolve_server, as both callers do: looking up the tunnel server's name needs
// the leased DNS servers and routes that reach them. It also fills wan_gateway_buf, which the
// callers read afterwards.
void tunnel_underlay_routes(const char *ifname) {
    const char *gw = nvram_safe_get("wan_gateway");
    dns_to_resolv();
    add_dns_host_routes(ifname, gw);
    keep_physical_gateway();
}

void continue_pptp(const char *ifname) {
    tunnel_underlay_routes(ifname);
    add_default_route(ifname, nvram_safe_get("wan_gateway"));
    resolve_server("pptp_server_name", "pptp_server_ip");
    const char *server = nvram_safe_get("pptp_server_ip");
    // The second form builds the route from wan_gateway and wan_netmask, so it is used only when
    // neither is 0.0.0.0. Otherwise the server gets a host route through the kept gateway.
    if (nvram_match("wan_gateway", ANY_ADDR) || nvram_match("wan_netmask", ANY_ADDR))
        add_host_route(ifname, server, nvram_safe_get("wan_gateway_buf"));
    else
        route_add(ifname, 0, server, nvram_safe_get("wan_gateway"), nvram_safe_get("wan_netmask"));
}

void continue_l2tp(const char *ifname) {
    tunnel_underlay_routes(ifname);
    resolve_server("l2tp_server_name", "l2tp_server_ip");
    // The host route to the gateway itself goes before the server's route through wan_gateway_buf
    // is added. The tunnel start comes last, when the server can be reached.
    del_host_route(ifname, nvram_safe_get("wan_gateway"), nullptr);
    add_host_route(ifname, nvram_safe_get("l2tp_server_ip"), nvram_safe_get("wan_gateway_buf"));
    start_firewall();
    start_l2tp_boot();
}

// The old default routes are removed first so that the one through the leased gateway is the one
// in force. The login starts last, since it needs that route and the DNS servers.
void continue_heartbeat(const char *ifname) {
    delete_default_routes(ifname);
    add_default_route(ifname, nvram_safe_get("wan_gateway"));
    dns_to_resolv();
    start_firewall();
    stop_wland();
    start_wland();
    start_heartbeat_boot();
}

// HEARTBEAT is matched whatever underlay says, because its login follows each changed lease. The
// tunnel types take their own branch only when the lease belongs to the physical interface;
// without underlay they end in wan_done like the rest.
void complete(const char *ifname, bool underlay) {
    WanProto type = wan_type().id;
    if (type == WanProto::HEARTBEAT)
        continue_heartbeat(ifname);
    else if (underlay && type == WanProto::PPTP)
        continue_pptp(ifname);  // the waiting PPTP start launches pppd
    else if (underlay && type == WanProto::L2TP)
        continue_l2tp(ifname);
    else if (underlay && type == WanProto::PPPOE_DUAL) {
        dns_to_resolv();
        start_firewall();
        start_pppoe_dual(0);
    } else {
        wan_done(ifname);
    }
}

}  // namespace

}  // namespace wan

int dhcpc_bound() {
    using namespace wan;
    // Cleared before anything is checked and set to "1" only after complete, so a refused or
    // unchanged lease returns with it unset.
    nvram_unset("dhcpc_done");
    std::string ifname = lease_interface().value_or("");
    if (wan_type().id == WanProto::IPHONE)
        stop_process("ipheth-loop", "IPhone Pairing Daemon");
    bool underlay = underlay_mode();
    Lease lease = read_lease();
    // The check comes before learn_lease, so a refused lease is not stored.
    if (lease_refused(lease, ifname))
        return 0;
    Learned learned = learn_lease(lease, underlay);
    // An unchanged renewal stops here and leaves the firewall, the interface and the routes as
    // they are. Its DNS list and expiry have already been stored by learn_lease.
    if (!learned.changed)
        return 0;
    stop_firewall();
    // If the name, address or mask is unusable, only the interface setup is skipped; complete
    // still runs.
    if (!ifname.empty() && sv_valid_ipaddr(learned.ip) && sv_valid_netmask(learned.mask)) {
        // The address comes first, because the kernel takes routes only on an interface that is
        // up. The gateway's own route follows, so that the classless routes can go through a
        // gateway outside the subnet.
        eval_va("ifconfig", ifname, learned.ip, "netmask", learned.mask, "up");
        route_gateway_on_link(ifname, learned);
        apply_classless_routes(ifname.c_str());
    }
    complete(ifname.c_str(), underlay);
    nvram_set("dhcpc_done", "1");
    return 0;
}
