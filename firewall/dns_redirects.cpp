// DNS redirects: DNS (and DNS-over-TLS) from the LAN and from segments that
// ask for it is sent to the router's resolver.
#include <cstring>
#include <string>

#include "firewall/builders.h"
#include "firewall/fw_values.h"
#include "firewall/rule_file.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/strings.h"

namespace {

// Writes DNAT rules into PREROUTING so that clients' DNS queries are answered locally, whatever
// server they were addressed to. The LAN comes first and needs dnsmasq_enable and a valid LAN
// address. Other listed interfaces follow when their own _dns_redirect setting is 1; they get port
// 53 only, and dnsmasq_enable is not consulted for them.
constexpr size_t WORD_SIZE = 256;

void redirect_port(const char *ifname, const char *port, const char *to) {
    emit_prerouting_rule("-i %s -p udp --dport %s -j DNAT --to %s", ifname, port, to);
    emit_prerouting_rule("-i %s -p tcp --dport %s -j DNAT --to %s", ifname, port, to);
}

}  // namespace

void emit_dns_redirects(const FwContext &ctx, const char *wan_if) {
    const char *lan_ip = nvram_safe_get("lan_ipaddr");
    bool lan_ok = sv_valid_ipaddr(lan_ip);
    if (nvram_matchi("dnsmasq_enable", 1) && lan_ok) {
        const char *lan_if = ctx.lan_if.c_str();
        if (nvram_matchi("dns_redirectdot", 1)) {
            std::string to = std::string(lan_ip) + ":53";
            redirect_port(lan_if, "853", to.c_str());
        }
        if (nvram_matchi("dns_redirect", 1))
            redirect_port(lan_if, "53", lan_ip);
    }
    for (const std::string &word : foreach_words(ctx.iflist, " ", WORD_SIZE)) {
        if ((wan_if && word == wan_if) || word == nvram_safe_get("lan_ifname"))
            continue;
        if (!nvram_nmatch("1", "%s_dns_redirect", word.c_str()))
            continue;
        const char *target = nvram_nget("%s_dns_ipaddr", word.c_str());
        if (!*target || !sv_valid_ipaddr(target) || strcmp(target, "0.0.0.0") == 0)
            target = lan_ip;
        // The target may be the fallback lan_ip, which nothing on this path has validated yet, so
        // it is checked again before it reaches the rule text.
        if (!sv_valid_ipaddr(target) || !fw_is_ifname(word)) {
            fw_skip("DNS redirect", word, "no valid target address");
            continue;
        }
        redirect_port(word.c_str(), "53", target);
    }
}
