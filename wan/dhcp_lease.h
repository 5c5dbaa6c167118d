// The lease as udhcpc hands it to its event script (environment variables).
// Every field comes from the network: only well-formed values are taken.
#pragma once

#include <optional>
#include <string>

namespace wan {

struct LeaseField {
    const char *var;  // environment variable of the client
    const char *key;  // WAN state setting it is stored in
};

// The lease fields in the order the handlers read them.
inline constexpr LeaseField LEASE_IP{"ip", "wan_ipaddr"};
inline constexpr LeaseField LEASE_SUBNET{"subnet", "wan_netmask"};
inline constexpr LeaseField LEASE_ROUTER{"router", "wan_gateway"};
inline constexpr LeaseField LEASE_DNS{"dns", "wan_get_dns"};
inline constexpr LeaseField LEASE_DOMAIN{"domain", "wan_get_domain"};
inline constexpr LeaseField LEASE_SECONDS{"lease", "wan_lease"};

// The variable's value with trailing white space removed, when it is set and
// well formed for its field: an IPv4 address (ip), a netmask (subnet), the
// first valid address of the router list (router), the valid addresses of
// the DNS list joined by one blank (dns, nullopt when none is valid), a
// domain name (domain), a number of seconds (lease). A set variable that is
// not well formed is logged and reads as unset.
std::optional<std::string> lease_value(const LeaseField &field);

// The whole lease, each field as lease_value reads it.
struct Lease {
    std::optional<std::string> ip, subnet, router, dns, domain, seconds;
};
Lease read_lease();
// The interface the client runs on (`interface`), when it is a valid name.
std::optional<std::string> lease_interface();

// Adds the classless static routes of the lease (`staticroutes`, else
// `msstaticroutes`: "NET/LEN GATEWAY" pairs) on ifname. Pairs that are not
// an IPv4 network and gateway, and routes that would take a local subnet
// (lease_check.h), are skipped with a log line; the default route is left to
// the WAN completion.
void apply_classless_routes(const char *ifname);

}  // namespace wan
