// The DHCP clients' event scripts: dhcpc_main for the WAN client (deconfig,
// bound, renew, update, mbim) and dhcpc_tv_main for the IPTV client.
#include <cstdio>
#include <cstring>
#include <string>

#include "firewall/firewall.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/action.h"
#include "platform/utils/airbag.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/host_domain.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/strings.h"
#include "platform/utils/uptime.h"
#include "wan/dhcp_lease.h"
#include "wan/event_lock.h"
#include "wan/lease_check.h"
#include "wan/wan.h"
#include "wan/wan_common.h"

namespace wan {

namespace {

// Returned when the event argument is absent or matches none of the known events.
constexpr int NO_EVENT = 22;
constexpr const char *LEASE_EXPIRY_FILE = "/tmp/udhcpc.expires";

int deconfig() {
    airbag_setpostinfo("dhcpc deconfig");
    // Takes the address away but keeps the interface up, since the DHCP client needs a working
    // link to ask for the next lease.
    if (std::optional<std::string> ifname = lease_interface())
        eval_va("ifconfig", *ifname, "0.0.0.0", "up");
    // Zero seconds records the present uptime as the end, so the lease counts as over.
    write_lease_expiry(0);
    for (const char *key : {"wan_ipaddr", "wan_netmask", "wan_gateway"}) nvram_set(key, ANY_ADDR);
    nvram_set("wan_get_dns", "");
    nvram_set("wan_lease", "0");
    remove_file("/tmp/get_lease_time");
    remove_file("/tmp/lease_time");
    return 0;
}

// Takes over changed lease values without touching the interface, the routes or the firewall,
// unlike dhcpc_bound.
int update() {
    airbag_setpostinfo("dhcpc update");
    Lease lease = read_lease();
    if (lease_refused(lease, lease_interface().value_or("")))
        return 0;
    // The pairs hold references to the members of lease, so lease must outlive this table.
    const std::pair<LeaseField, const std::optional<std::string> &> fields[] = {
        {LEASE_IP, lease.ip},   {LEASE_SUBNET, lease.subnet}, {LEASE_ROUTER, lease.router},
        {LEASE_DNS, lease.dns}, {LEASE_DOMAIN, lease.domain}, {LEASE_SECONDS, lease.seconds}};
    int changes = 0;
    for (const auto &[f, value] : fields) {
        if (!value)
            continue;
        if (*value != nvram_safe_get(f.key)) {
            nvram_set(f.key, value->c_str());
            ++changes;
        }
        // Outside the comparison on purpose: a renewed lease often has the same length, say 86400
        // again, yet its end has moved and must be rewritten.
        if (strcmp(f.key, LEASE_SECONDS.key) == 0)
            write_lease_expiry(atol(value->c_str()));
    }
    if (changes)
        set_host_domain_name();
    return 0;
}

// Reads no lease and compares nothing: the event goes straight to wan_done on the interface named
// by wan_ifname.
int mbim() {
    airbag_setpostinfo("dhcpc renew");
    stop_firewall();
    wan_done(nvram_safe_get("wan_ifname"));
    nvram_set("dhcpc_done", "1");
    return 0;
}

// Broadcast address of ip under mask; "" when either is no address.
std::string broadcast_of(const std::string &ip, const std::string &mask) {
    std::optional<uint32_t> a = ipv4_parse(ip), m = ipv4_parse(mask);
    return a && m ? ipv4_format(*a | ~*m) : "";
}

// The IPTV VLAN's address; its routes come with the lease. The WAN routes stay.
int dhcpc_tv_bound() {
    // Only the address and the mask are filled in, so lease_refused judges these two. A missing
    // interface, address or mask ends the event with 0 and changes nothing.
    std::optional<std::string> ifname = lease_interface();
    Lease lease;
    lease.ip = lease_value(LEASE_IP);
    lease.subnet = lease_value(LEASE_SUBNET);
    if (!ifname || !lease.ip || !lease.subnet || lease_refused(lease, *ifname))
        return 0;
    const std::string &ip = *lease.ip, &mask = *lease.subnet;
    nvram_set("tvnicaddr", ip.c_str());
    eval_va("ifconfig", *ifname, ip, "netmask", mask, "broadcast", broadcast_of(ip, mask), "multicast");
    apply_classless_routes(ifname->c_str());
    return 0;
}

}  // namespace

}  // namespace wan

void write_lease_expiry(long seconds) {
    // The end is given in uptime and not in clock time, so setting the clock does not move it. At
    // uptime 500 a lease of 3600 seconds is written as 4100.
    std::string text = vl_sprintf("%ld", system_uptime() + seconds);
    write_file_or_log("udhcpc", "lease end not recorded", wan::LEASE_EXPIRY_FILE, text);
}

int dhcpc_main(int argc, char **argv) {
    using namespace wan;
    // This check and the argument check come before the lock, so a call that has nothing to do
    // does not wait for a running event.
    if (check_action())
        return -1;
    if (argc < 2 || !argv[1])
        return NO_EVENT;
    // Held until the function returns, so it covers the whole handler, including the completion
    // inside dhcpc_bound.
    WanEventTurn turn;
    const char *event = argv[1];
    // Matched as substrings, in this order.
    if (strstr(event, "deconfig"))
        return deconfig();
    if (strstr(event, "bound")) {
        airbag_setpostinfo("dhcpc bound");
        return dhcpc_bound();
    }
    // A renewal takes the same path as a new lease; dhcpc_bound itself ends early when nothing
    // relevant changed.
    if (strstr(event, "renew")) {
        airbag_setpostinfo("dhcpc renew");
        dhcpc_bound();
        return 0;
    }
    if (strstr(event, "update"))
        return update();
    if (strstr(event, "mbim"))
        return mbim();
    return NO_EVENT;
}

int dhcpc_tv_main(int argc, char **argv) {
    using namespace wan;
    if (check_action())
        return -1;
    if (argc < 2 || !argv[1])
        return NO_EVENT;
    // The same lock as in dhcpc_main, so IPTV and WAN events do not change routes at the same
    // time.
    WanEventTurn turn;
    const char *event = argv[1];
    // The IPTV address stays on the interface when its client loses or starts a lease.
    if (strstr(event, "deconfig"))
        return 0;
    // All three events set the address and routes again, with no test for a change.
    if (strstr(event, "bound") || strstr(event, "renew") || strstr(event, "update"))
        return dhcpc_tv_bound();
    return NO_EVENT;
}
