/*
 * Turns the environment variables of a DHCP event into checked values and kernel routes. Each
 * lease field is trimmed, tested by the rule for its variable name and returned, or logged and
 * dropped, so callers see only well-formed values or nullopt. Classless routes take a separate
 * path: they are split into pairs, tested against the local subnets and added at once. The
 * environment is read anew on each call and nothing is kept between calls.
 */
#include "wan/dhcp_lease.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netaddr.h"
#include "platform/utils/netnames.h"
#include "platform/utils/route.h"
#include "platform/utils/strings.h"
#include "wan/lease_check.h"

namespace wan {

namespace {

constexpr long MAX_LEASE_SECONDS = 0x7fffffffL;

// A variable that is set but blank gives an empty string, not nullopt; leading white space stays.
std::optional<std::string> chomped_env(const char *var) {
    const char *value = getenv(var);
    if (!value)
        return std::nullopt;
    std::string_view v = value;
    // strchr also matches a terminating zero, but a view made from a C string holds none.
    while (!v.empty() && strchr(" \t\r\n", v.back()))
        v.remove_suffix(1);
    return std::string(v);
}

std::optional<std::string> first_address(const std::string &list) {
    for (const std::string &word : foreach_words(list, " \t"))
        if (sv_valid_ipaddr(word))
            return word;
    return std::nullopt;
}

// Any white space separates entries; only the entries that are addresses stay.
std::optional<std::string> address_list(const std::string &list) {
    std::string joined;
    for (const std::string &word : foreach_words(list, " \t\r\n"))
        if (sv_valid_ipaddr(word) || valid_ipv6(word))
            strspcattach(joined, word);
    if (joined.empty())
        return std::nullopt;
    return joined;
}

// The rule is chosen by the text of field.var, so a new LeaseField needs a branch here; without
// one its value is dropped as malformed.
std::optional<std::string> checked(const LeaseField &field, const std::string &v) {
    std::string_view var = field.var;
    if (var == "ip")
        return sv_valid_ipaddr(v) ? std::optional(v) : std::nullopt;
    if (var == "subnet")
        return sv_valid_netmask(v) ? std::optional(v) : std::nullopt;
    if (var == "router")
        return first_address(v);
    if (var == "dns")
        return address_list(v);
    if (var == "domain")
        return valid_hostname(v) ? std::optional(v) : std::nullopt;
    if (var == "lease")
        return sv_valid_range(v, 0, MAX_LEASE_SECONDS) ? std::optional(v) : std::nullopt;
    return std::nullopt;
}

std::string mask_of(int len) {
    // Shifting a 32-bit value by 32 is undefined, hence the separate case for 0. For 24 the shift
    // is 8, giving 0xffffff00, or 255.255.255.0. len must lie in 0 to 32.
    uint32_t mask = len == 0 ? 0 : ~uint32_t{0} << (32 - len);
    return ipv4_format(mask);
}

}  // namespace

std::optional<std::string> lease_value(const LeaseField &field) {
    std::optional<std::string> raw = chomped_env(field.var);
    if (!raw)
        return std::nullopt;
    std::optional<std::string> value = checked(field, *raw);
    // An unset variable returned above without a log line; the caller gets nullopt either way.
    if (!value)
        vl_loginfo("udhcpc", "lease field %s is not well formed, ignored", field.var);
    return value;
}

Lease read_lease() {
    // The order must follow the members of Lease: they share one type, so a swap would still
    // compile.
    return {lease_value(LEASE_IP),  lease_value(LEASE_SUBNET), lease_value(LEASE_ROUTER),
            lease_value(LEASE_DNS), lease_value(LEASE_DOMAIN), lease_value(LEASE_SECONDS)};
}

std::optional<std::string> lease_interface() {
    std::optional<std::string> name = chomped_env("interface");
    if (name && valid_ifname(*name))
        return name;
    return std::nullopt;
}

void apply_classless_routes(const char *ifname) {
    std::optional<std::string> list = chomped_env("staticroutes");
    // A blank first list counts as absent and also falls back to the second.
    if (!list || list->empty())
        list = chomped_env("msstaticroutes");
    if (!list)
        return;
    std::vector<std::string> words = foreach_words(*list, " \t");
    std::vector<IfNet> locals = local_subnets(ifname);
    // Steps by pairs; an odd word at the end has no gateway and is ignored.
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
        const std::string &net = words[i], &gw = words[i + 1];
        size_t slash = net.find('/');
        // Without a slash addr is the whole word and len stays empty for the range check.
        std::string addr = net.substr(0, slash);
        std::string len = slash == std::string::npos ? "" : net.substr(slash + 1);
        if (!sv_valid_ipaddr(addr) || !sv_valid_range(len, 0, 32) || !sv_valid_ipaddr(gw)) {
            vl_loginfo("udhcpc", "classless route entry %zu is not a network and gateway, skipped", i / 2);
            continue;
        }
        int bits = atoi(len.c_str());
        // A default route is well formed, so it is passed over without a log line.
        if (bits == 0)
            continue;
        std::string mask = mask_of(bits);
        // Dereferencing ipv4_net relies on the address check above and on mask_of giving a proper
        // netmask.
        if (std::optional<std::string> refusal = route_refusal(*ipv4_net(addr, mask), gw, locals)) {
            vl_loginfo("udhcpc", "classless route %s via %s refused: %s", net.c_str(), gw.c_str(), refusal->c_str());
            continue;
        }
        route_add(ifname, 0, addr.c_str(), gw.c_str(), mask.c_str());
    }
}

}  // namespace wan
