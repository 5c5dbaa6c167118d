// Destination NAT: remote management, pings to the WAN address, one-to-one
// NAT, UPnP mappings, port forwards, port-range forwards, the DMZ host.
#include <cstring>
#include <string>

#include "firewall/builders.h"
#include "firewall/firewall.h"
#include "firewall/fw_values.h"
#include "firewall/rule_file.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/router_mode.h"
#include "platform/utils/strings.h"

namespace {

constexpr size_t ENTRY_SIZE = 256;

// The flag is a pointer to member, read as ctx.*svc.flag, that says whether the service is open;
// the key names the setting with its outside port.
struct RemoteService {
    bool FwContext::*flag;
    const char *wanport_key;
};

// remote_lanport() goes by the position in this table, so a reordered or added row needs a change
// there as well.
constexpr RemoteService REMOTE_SERVICES[] = {
    {&FwContext::remote_http, "http_wanport"},
    {&FwContext::remote_ssh, "sshd_wanport"},
    {&FwContext::remote_telnet, "telnet_wanport"},
};

// The router-side port of each remote service, in the order above.
std::string remote_lanport(const FwContext &ctx, size_t service) {
    if (service == 0)
        return std::to_string(ctx.web_lanport);
    if (service == 1)
        return nvram_safe_get("sshd_port");
    return "23";
}

bool remote_any_source() {
    return nvram_default_match("remote_ip_any", "1", "1") ||
           strncmp(nvram_default_get("remote_ip", "0.0.0.0 0"), "0.0.0.0", 7) == 0;
}

// The source blocks of `remote_ip` ("first last-or-octet").
std::string remote_source_blocks() {
    std::vector<std::string> parts = foreach_words(nvram_default_get("remote_ip", "0.0.0.0 0"), " ");
    // One word alone gives no range; the empty result makes the caller log the setting and open
    // nothing.
    if (parts.size() < 2)
        return {};
    return range_to_cidrs(parts[0].c_str(), get_complete_ip(parts[0], parts[1]).c_str());
}

// Translates the outside port of each open service to the router's LAN address and inside port.
// Without a source limit that takes one rule per service, otherwise one per source block.
void emit_remote_redirects(const FwContext &ctx) {
    bool any = remote_any_source();
    const char *lan_ip = nvram_safe_get("lan_ipaddr");
    for (size_t i = 0; i < std::size(REMOTE_SERVICES); ++i) {
        const RemoteService &svc = REMOTE_SERVICES[i];
        if (!(ctx.*svc.flag))
            continue;
        const char *wanport = nvram_safe_get(svc.wanport_key);
        std::string lanport = remote_lanport(ctx, i);
        // Both ports and the address go into the rule text, so one bad value leaves out this
        // service while the others go on.
        if (!fw_is_port(wanport) || !fw_is_port(lanport) || !sv_valid_ipaddr(lan_ip)) {
            fw_skip("remote management", svc.wanport_key, "port or LAN address not valid");
            continue;
        }
        if (any) {
            emit_prerouting_rule("-p tcp -d %s --dport %s -j DNAT --to-destination %s:%s", ctx.wan_addr.c_str(),
                                 wanport, lan_ip, lanport.c_str());
            continue;
        }
        // With a source limit that yields no block, no redirect is written at all: a malformed
        // range closes the service instead of opening it to everyone.
        std::vector<std::string> blocks = foreach_words(remote_source_blocks(), " ");
        if (blocks.empty())
            fw_skip("remote management", nvram_safe_get("remote_ip"), "not an address range");
        for (const std::string &block : blocks)
            emit_prerouting_rule("-p tcp -s %s -d %s --dport %s -j DNAT --to-destination %s:%s", block.c_str(),
                                 ctx.wan_addr.c_str(), wanport, lan_ip, lanport.c_str());
    }
}

// What every forward entry of one build looks at.
struct ForwardEnv {
    bool dual_access;     // translate on the WAN interface too
    std::string lan_ip;   // the router's own LAN address
};

// The filter lines of a port forward, by target ([1]: the router itself, in
// INPUT at its top; [0]: a LAN host, in FORWARD) and by source ([1]: one
// given). The first three values are the protocol twice and the source, or
// the WAN interface and the protocol twice. An enabled forward accepts only
// connections that came through its translation, so a WAN host that routes
// to the internal address directly is not let in.
struct ForwardFilter {
    const char *accept, *drop;
};
// Each of the eight formats takes six strings, the last being the target, so the two defer calls
// in emit_port_forward() fit them all. A format with another number of values would need its own
// call.
constexpr ForwardFilter FORWARD_FILTERS[2][2] = {
    {{"-A FORWARD -i %s -p %s -m %s -d %s --dport %s -m conntrack --ctstate DNAT -j %s\n",
      "-A FORWARD -i %s -p %s -m %s -d %s --dport %s -j %s\n"},
     {"-A FORWARD -p %s -m %s -s %s -d %s --dport %s -m conntrack --ctstate DNAT -j %s\n",
      "-A FORWARD -p %s -m %s -s %s -d %s --dport %s -j %s\n"}},
    {{"-I INPUT -i %s -p %s -m %s -d %s --dport %s -m conntrack --ctstate DNAT -j %s\n",
      "-I INPUT -i %s -p %s -m %s -d %s --dport %s -j %s\n"},
     {"-I INPUT -p %s -m %s -s %s -d %s --dport %s -m conntrack --ctstate DNAT -j %s\n",
      "-I INPUT -p %s -m %s -s %s -d %s --dport %s -j %s\n"}},
};

// One protocol of one port forward: the translation, and its filter line.
// src is "" for any source.
void emit_port_forward(const FwContext &ctx, const ForwardEnv &env, const char *proto, const char *src,
                       const char *ext, const char *host, const char *port, bool disabled) {
    const char *w = ctx.wan_if.c_str();
    // A disabled forward gets no translation, just the drop line further down.
    if (!disabled) {
        if (*src)
            emit_prerouting_rule("-p %s -m %s -s %s -d %s --dport %s -j DNAT --to-destination %s:%s", proto, proto,
                                 src, ctx.wan_addr.c_str(), ext, host, port);
        else
            emit_prerouting_rule("-p %s -m %s -d %s --dport %s -j DNAT --to-destination %s:%s", proto, proto,
                                 ctx.wan_addr.c_str(), ext, host, port);
        // This rule matches by incoming interface instead of by WAN address, so it also catches
        // connections to another address on that interface.
        if (env.dual_access)
            emit_prerouting_rule("-i %s -p %s -m %s --dport %s -j DNAT --to-destination %s:%s", w, proto, proto,
                                 ext, host, port);
    }
    const ForwardFilter &f = FORWARD_FILTERS[env.lan_ip == host][*src != '\0'];
    // Fills the first three places of the chosen format: interface, protocol, protocol without a
    // source, or protocol, protocol, source with one.
    const char *first = *src ? proto : w, *third = *src ? src : proto;
    // Deferred because the nat table is being written and these lines belong to the filter table.
    // They name the inside host and port, since filtering comes after the translation: with 8080
    // forwarded to port 80 of a host, the line matches port 80.
    if (disabled)
        defer_filter_rule(f.drop, first, proto, third, host, port, ctx.log_drop.c_str());
    else
        defer_filter_rule(f.accept, first, proto, third, host, port, ctx.log_accept.c_str());
}

// "both" passes this test and has_udp(), so such an entry gets its rules once per protocol.
bool has_tcp(std::string_view proto) {
    return proto == "tcp" || proto == "both";
}
bool has_udp(std::string_view proto) {
    return proto == "udp" || proto == "both";
}

// "name>on>proto>ext>host>port[>source]"
void emit_forward_spec(const FwContext &ctx, const ForwardEnv &env) {
    EntryFields f;
    for (std::string_view entry : fw_entries(nvram_safe_get("forward_spec"), ENTRY_SIZE, "port forward")) {
        if (!fw_split_fields(entry, 7, f) || f.count < 6)
            continue;  // a required field is missing
        const char *src = f.count > 6 ? f[6] : "", *ext = f[3], *host = f[4], *port = f[5];
        std::string_view proto = f[2];
        bool tcp = has_tcp(proto), udp = has_udp(proto);
        // The fields go into the rule text as they stand, so they are checked before the first
        // rule of the entry is written; a bad value drops the entry for both protocols.
        if (!(tcp || udp) || !fw_is_port(ext) || !fw_is_ipaddr(host) || !fw_is_port(port) ||
            (*src && !fw_is_source(src))) {
            fw_skip("port forward", entry, "protocol, port or address not valid");
            continue;
        }
        // Just the word "off" disables an entry; another value in this field leaves it enabled.
        bool disabled = strcmp(f[1], "off") == 0;
        if (tcp)
            emit_port_forward(ctx, env, "tcp", src, ext, host, port, disabled);
        if (udp)
            emit_port_forward(ctx, env, "udp", src, ext, host, port, disabled);
    }
}

// One row per protocol, with the rule formats of a range. The translations name no port after the
// host, so a connection keeps the port it came in on.
struct RangeProto {
    const char *name;
    bool (*selected)(std::string_view);
    const char *dnat;       // -d WAN --dport F:L ... --to-destination H
    const char *dual_dnat;  // -i WAN --dport F:L ...
    const char *accept;     // deferred FORWARD line of an enabled range (translated only)
    const char *drop;       // deferred FORWARD line of a disabled one
};

// The argument order differs by column: dnat takes WAN address, first, last, host; dual_dnat the
// same with the interface in front; accept and drop take interface, host, first, last, target.
const RangeProto RANGE_PROTOS[] = {
    {"tcp", has_tcp, "-p tcp -d %s --dport %s:%s -j DNAT --to-destination %s",
     "-i %s -p tcp --dport %s:%s -j DNAT --to-destination %s",
     "-A FORWARD -i %s -p tcp -m tcp -d %s --dport %s:%s -m conntrack --ctstate DNAT -j %s\n",
     "-A FORWARD -i %s -p tcp -m tcp -d %s --dport %s:%s -j %s\n"},
    {"udp", has_udp, "-p udp -d %s --dport %s:%s -j DNAT --to-destination %s",
     "-i %s -p udp -m udp --dport %s:%s -j DNAT --to-destination %s",
     "-A FORWARD -i %s -p udp -m udp -d %s --dport %s:%s -m conntrack --ctstate DNAT -j %s\n",
     "-A FORWARD -i %s  -p udp -m udp -d %s --dport %s:%s -j %s\n"},
};

// "name>on>proto>first>last>host", host a whole address or a host number of
// the LAN.
void emit_range_forwards(const FwContext &ctx, const ForwardEnv &env) {
    const char *w = ctx.wan_if.c_str();
    const char *dmz_host = nvram_safe_get("dmz_ipaddr");
    EntryFields f;
    for (std::string_view entry : fw_entries(nvram_safe_get("forward_port"), ENTRY_SIZE, "port-range forward")) {
        if (!fw_split_fields(entry, 6, f) || f.count < 6)
            continue;
        const char *field_host = f[5];
        std::string host = field_host;
        // A host number is completed with the LAN prefix, so "20" on a 192.168.1.x LAN becomes
        // 192.168.1.20. A whole address skips this step.
        if (!fw_is_ipaddr(host) && sv_valid_range(host, 1, 254) && !lan_host_address(ctx, field_host, host)) {
            fw_skip("port-range forward", entry, "the LAN prefix is not valid");
            continue;
        }
        const char *first = f[3], *last = f[4];
        // Text that is neither a whole address nor a number from 1 to 254, such as "300", arrives
        // here unchanged and is refused.
        if (!fw_is_ipaddr(host) || !fw_is_port_pair(first, last)) {
            fw_skip("port-range forward", entry, "port range or address not valid");
            continue;
        }
        bool enabled = strcmp(f[1], "off") != 0;
        std::string_view proto = f[2];
        for (const RangeProto &p : RANGE_PROTOS) {
            if (!p.selected(proto))
                continue;
            if (enabled) {
                emit_prerouting_rule(p.dnat, ctx.wan_addr.c_str(), first, last, host.c_str());
                if (env.dual_access)
                    emit_prerouting_rule(p.dual_dnat, w, first, last, host.c_str());
                defer_filter_rule(p.accept, w, host.c_str(), first, last, ctx.log_accept.c_str());
            } else if (!(ctx.dmz && (strcmp(field_host, dmz_host) == 0 || host == dmz_host))) {
                defer_filter_rule(p.drop, w, host.c_str(), first, last, ctx.log_drop.c_str());
            }
        }
    }
}

void clear_upnp_mappings() {
    // The request is removed first, so it is carried out once and the next start emits mappings
    // again.
    nvram_unset("upnp_clear");
    // Covers forward_port0 to forward_port999. The plain forward_port, which holds the port-range
    // forwards, has no number and stays.
    for (int n = 0; n < 1000; ++n)
        nvram_unset(vl_sprintf("forward_port%d", n).c_str());
    nvram_seti("forward_cur", 0);
}

void emit_dmz(const FwContext &ctx) {
    std::string host;
    if (!lan_host_address(ctx, nvram_safe_get("dmz_ipaddr"), host)) {
        fw_skip("DMZ", nvram_safe_get("dmz_ipaddr"), "not a host of the LAN");
        return;
    }
    // Names no protocol or port, so it takes whatever reaches it; a rule placed after it would not
    // see traffic to the WAN address.
    emit_prerouting_rule("-d %s -j DNAT --to-destination %s", ctx.wan_addr.c_str(), host.c_str());
}

}  // namespace

// Writes the destination NAT rules in order of precedence: the first translation that matches
// wins, so the specific ones come before the catch-all of the DMZ. write_nat_table() calls it once
// the WAN has an address, which most of these rules name.
void build_port_forwards(const FwContext &ctx) {
    emit_dns_redirects(ctx, ctx.wan_if.c_str());
    emit_remote_redirects(ctx);
    const char *lan_ip = nvram_safe_get("lan_ipaddr");
    if (sv_valid_ipaddr(lan_ip))
        emit_prerouting_rule("-p icmp -d %s -j DNAT --to-destination %s", ctx.wan_addr.c_str(), lan_ip);
    // Must come before the forwards defer their filter lines. It stands outside the gateway test,
    // so lines of an earlier build do not linger when no forwards are built.
    deferred_filter_reset();
    if (has_gateway()) {
        writeprocsysnet("netfilter/nf_conntrack_helper", nvram_default_get("net.netfilter.nf_conntrack_helper", "1"));
        emit_forward_ip(ctx, false);
        if (nvram_matchi("upnp_enable", 1)) {
            // A start that clears the mappings emits none; they are gone from the settings by
            // then.
            if (nvram_matchi("upnp_clear", 1))
                clear_upnp_mappings();
            else
                emit_upnp_mappings(ctx);
        }
        ForwardEnv env{dual_access_wan(), nvram_safe_get("lan_ipaddr")};
        emit_forward_spec(ctx, env);
        emit_range_forwards(ctx, env);
        // Jumps to the chain declared in the header of the nat table. Placed after the configured
        // forwards, so a mapping in that chain cannot take over a port they already translate.
        emit_prerouting_rule("-j upnp");
        if (fw_has(ctx, EXT_TRIGGER))
            emit_prerouting_rule("-d %s -j TRIGGER --trigger-type dnat", ctx.wan_addr.c_str());
    }
    // Last, so the DMZ host gets just what no rule above has claimed.
    if (ctx.dmz)
        emit_dmz(ctx);
}
