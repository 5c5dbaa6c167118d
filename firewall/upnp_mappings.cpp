// The stored UPnP mappings "forward_port<N>": "ext>host:int:proto:state"
// (the three separators after the host may also be ","), written by the UPnP
// daemon on behalf of LAN clients; every part is checked before it reaches a rule.
#include <string>
#include <string_view>

#include "firewall/builders.h"
#include "firewall/fw_values.h"
#include "firewall/rule_file.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/strings.h"

namespace {

constexpr int UPNP_MAPPINGS = 50;
constexpr size_t MAPPING_SIZE = 1000;

struct Mapping {
    std::string ext_port, host, int_port, proto, state;
};

// The first port of "port" or "port-port".
std::string first_port(std::string_view part) {
    return std::string(part.substr(0, part.find('-')));
}

std::optional<Mapping> parse_mapping(std::string_view text) {
    size_t gt = text.find('>');
    if (gt == std::string_view::npos)
        return std::nullopt;
    std::string_view parts[4];
    std::string_view rest = text.substr(gt + 1);
    for (int i = 0; i < 3; ++i) {
        size_t sep = rest.find_first_of(":,");
        if (sep == std::string_view::npos)
            return std::nullopt;
        parts[i] = rest.substr(0, sep);
        rest = rest.substr(sep + 1);
    }
    parts[3] = rest.substr(0, rest.find_first_of(":,"));  // anything after the state is ignored
    return Mapping{first_port(text.substr(0, gt)), std::string(parts[0]), first_port(parts[1]),
                   std::string(parts[2]), std::string(parts[3])};
}

// An enabled mapping accepts only connections that came through its
// translation; a disabled one drops the port whatever the path.
struct UpnpProto {
    const char *name;
    const char *dnat;
    const char *accept;
    const char *drop;
};

constexpr UpnpProto UPNP_PROTOS[] = {
    {"tcp", "-i %s -p tcp -d %s --dport %s -j DNAT --to-destination %s%d:%s",
     "-A upnp -i %s -p tcp -m tcp -d %s%d --dport %s -m conntrack --ctstate DNAT -j %s\n",
     "-A upnp -i %s -p tcp -m tcp -d %s%d --dport %s -j %s\n"},
    {"udp", "-i %s -p udp -d %s --dport %s -j DNAT --to-destination %s%d:%s",
     "-A upnp -i %s -p udp -m udp -d %s%d --dport %s -m conntrack --ctstate DNAT -j %s\n",
     "-A upnp -i %s -p udp -m udp -d %s%d --dport %s -j %s\n"},
};

}  // namespace

void emit_upnp_mappings(const FwContext &ctx) {
    const char *in = ctx.wan_if.empty() ? "br0" : ctx.wan_if.c_str();
    for (int n = 0; n < UPNP_MAPPINGS; ++n) {
        std::string text = vl_cut(nvram_nget("forward_port%d", n), MAPPING_SIZE);
        std::optional<Mapping> m = parse_mapping(text);
        if (!m)
            continue;
        int octet = get_single_ip(m->host, 3);
        if (octet <= 0 || octet >= 255)
            continue;
        std::string lan_host;
        if (!fw_is_port(m->ext_port) || !fw_is_port(m->int_port) ||
            !lan_host_address(ctx, std::to_string(octet), lan_host)) {
            fw_skip("UPnP mapping", text, "port or address not valid");
            continue;
        }
        bool enabled = m->state != "off";
        for (const UpnpProto &p : UPNP_PROTOS) {
            if (m->proto != p.name && m->proto != "both")
                continue;
            if (enabled)
                emit_upnp_rule(p.dnat, in, ctx.wan_addr.c_str(), m->ext_port.c_str(), ctx.lan_prefix.c_str(), octet,
                               m->int_port.c_str());
            defer_filter_rule(enabled ? p.accept : p.drop, in, ctx.lan_prefix.c_str(), octet, m->int_port.c_str(),
                              enabled ? ctx.log_accept.c_str() : ctx.log_drop.c_str());
        }
    }
}
