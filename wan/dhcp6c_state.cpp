// dhcp6c_state_main: the DHCPv6 client's state script. It records the router
// address the client gave the LAN, the delegated prefix and what the peer
// sent, and when anything changed brings the resolver files, the router
// advertisements and the DHCPv6 server in step.
//
// The peer's values come from the network: only IPv6 address lists and
// domain names are stored; anything else is dropped and logged.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/steps.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/dns_list.h"
#include "platform/utils/netaddr.h"
#include "wan/ipv6_values.h"
#include "wan/wan.h"

namespace wan {

namespace {

constexpr const char *FACILITY = "dhcp6c";
constexpr int DEFAULT_PREFIX_LEN = 64;

enum class PeerValue { Addresses, Domains };

// What the client passes in its environment, and where it is kept.
struct Learned {
    const char *env;
    const char *key;
    PeerValue kind;
};
constexpr Learned LEARNED[] = {
    {"new_domain_name_servers", "ipv6_get_dns", PeerValue::Addresses},
    {"new_domain_name", "ipv6_get_domain", PeerValue::Domains},
    {"new_sip_name", "ipv6_get_sip_name", PeerValue::Domains},
    {"new_sip_servers", "ipv6_get_sip_servers", PeerValue::Addresses},
};

void write_resolver_files() { dns_to_resolv(); }

// What follows a change of prefix or of the peer's values.
constexpr Step AFTER_CHANGE_STEPS[] = {
    {"dns_to_resolv", write_resolver_files},
    {"stop_radvd", stop_radvd},
    {"start_radvd", start_radvd},
    {"stop_dhcp6s", stop_dhcp6s},
    {"start_dhcp6s", start_dhcp6s},
};

// The address with every bit after the first len cleared, as text.
std::optional<std::string> prefix_of(const char *addr, int len) {
    in6_addr a{};
    if (inet_pton(AF_INET6, addr, &a) != 1)
        return std::nullopt;
    for (int bit = len; bit < 128; ++bit) a.s6_addr[bit / 8] &= static_cast<unsigned char>(~(0x80 >> (bit % 8)));
    char text[INET6_ADDRSTRLEN] = "";
    if (!inet_ntop(AF_INET6, &a, text, sizeof text))
        return std::nullopt;
    return std::string(text);
}

std::string checked(const Learned &l, const char *value) {
    return l.kind == PeerValue::Addresses ? ipv6_address_list(value, FACILITY, l.env)
                                          : domain_name_list(value, FACILITY, l.env);
}

}  // namespace

}  // namespace wan

bool nvram_set_if_changed(const char *key, const char *value) {
    const char *now = nvram_get(key);
    if (!value) {
        if (!now)
            return false;
        nvram_unset(key);
        return true;
    }
    if (now && std::string(now) == value)
        return false;
    nvram_set(key, value);
    return true;
}

int dhcp6c_state_main(int, char **) {
    using namespace wan;
    std::string rtr = getifaddr_any(nvram_safe_get("lan_ifname"), AF_INET6);
    bool changed = nvram_set_if_changed("ipv6_rtr_addr", rtr.empty() ? nullptr : rtr.c_str());
    int len = setting_in_range("ipv6_pf_len", 0, 128).value_or(0);
    if (std::optional<std::string> prefix = prefix_of(nvram_safe_get("ipv6_rtr_addr"), len ? len : DEFAULT_PREFIX_LEN))
        changed |= nvram_set_if_changed("ipv6_prefix", prefix->c_str());
    for (const Learned &l : LEARNED) {
        const char *value = getenv(l.env);
        std::string kept = value ? checked(l, value) : std::string();
        changed |= nvram_set_if_changed(l.key, value ? kept.c_str() : nullptr);
    }
    if (changed)
        run_steps(AFTER_CHANGE_STEPS);
    return 0;
}
