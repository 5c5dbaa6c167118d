// Captive portal with a local splash page: row splashd (the nodogsplash
// daemon). "/tmp/nodogsplash.conf" is written from the settings and the
// daemon started on the file getdefaultconfig names (the user's own one on
// /jffs when there is one).
#include <span>
#include <string>
#include <string_view>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/defaultconfig.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"
#include "services/hotspot.h"
#include "services/portal_values.h"

namespace {

constexpr const char *FACILITY = "nodogsplash";
constexpr const char *CONF = "/tmp/nodogsplash.conf";
constexpr size_t PORT_WORD = 64;  // words of ND_ExcludePorts: 63 characters kept

using K = PortalValue;

constexpr const char *AUTHENTICATED[] = {"FirewallRuleSet authenticated-users {", "\tFirewallRule allow all", "}"};
constexpr const char *USERS_TO_ROUTER[] = {
    "FirewallRuleSet users-to-router {", "\tFirewallRule allow udp port 53", "\tFirewallRule allow tcp port 53",
    "\tFirewallRule allow udp port 67",  "\tFirewallRule allow tcp port 22", "\tFirewallRule allow tcp port 80",
    "\tFirewallRule allow tcp port 443", "}"};

constexpr PortalRow NAME_ROWS[] = {
    {"ND_GatewayName", "GatewayName", K::Text},
    {"ND_GatewayAddr", "GatewayAddress", K::Address, "0.0.0.0", "0.0.0.0"},
};
constexpr PortalRow PAGE_ROWS[] = {
    {"ND_DocumentRoot", "WebRoot", K::Path},
    {"ND_StatusPage", "StatusPage", K::Word, "status.html"},
    {"ND_SplashPage", "SplashPage", K::Word, "splash.html"},
};
constexpr PortalRow LIMIT_ROWS[] = {
    {"ND_GatewayPort", "GatewayPort", K::Port, "2050"},
    {"ND_MaxClients", "MaxClients", K::Number, "250"},
    {"ND_PreAuthIdleTimeout", "PreAuthIdleTimeout", K::Number, "30"},
    {"ND_LoginTimeout", "AuthIdleTimeout", K::Number, "120"},
    {"ND_CheckInterval", "CheckInterval", K::Number, "600"},
};
constexpr PortalRow SHAPING_ROWS[] = {
    {"ND_dl", "DownloadLimit", K::Number, "0"},
    {"ND_ul", "UploadLimit", K::Number, "0"},
    {"ND_MACWhiteList", "AllowedMACList", K::MacList},
};

void add_all(ConfFile &conf, std::span<const char *const> lines) {
    for (const char *line : lines) conf.add(line);
}

// DNS, and the ports the user opens, before the splash page was seen.
void preauthenticated(ConfFile &conf) {
    conf.add("FirewallRuleSet preauthenticated-users {");
    conf.add("\tFirewallRule allow udp port 53").add("\tFirewallRule allow tcp port 53");
    for (const std::string &port : foreach_words(nvram_safe_get("ND_ExcludePorts"), " ", PORT_WORD)) {
        if (!portal_value_ok(K::Port, port)) {
            vl_loginfo(FACILITY, "ND_ExcludePorts holds a word that is no port, left out");
            continue;
        }
        conf.add("\tFirewallRule allow tcp port " + port).add("\tFirewallRule allow udp port " + port);
    }
    conf.add("}");
}

// "range/mask" when both are set and the range is no "0.0.0.0"; the mask is
// a prefix length or a dotted netmask.
void ip_range(ConfFile &conf) {
    std::string_view range = nvram_safe_get("ND_GatewayIPRange");
    std::string_view mask = nvram_safe_get("ND_GatewayIPRange_mask");
    if (range.empty() || range == "0.0.0.0" || mask.empty()) return;
    if (!sv_valid_ipaddr(range) || !(sv_valid_range(mask, 0, 32) || sv_valid_netmask(mask))) {
        vl_loginfo(FACILITY, "ND_GatewayIPRange is no address with a mask, GatewayIPRange left out");
        return;
    }
    conf.line("GatewayIPRange", std::string(range) + "/" + std::string(mask), "ND_GatewayIPRange");
}

void redirect(ConfFile &conf) {
    if (nvram_match("ND_ForcedRedirect", "1"))
        portal_line(conf, "RedirectURL", nvram_safe_get("ND_HomePage"), K::Word, "ND_HomePage");
}

std::string nodogsplash_conf() {
    ConfFile conf{FACILITY, splashd_line};
    conf.add("#");
    portal_line(conf, "GatewayInterface", nvram_default_get("ND_ifname", nvram_safe_get("lan_ifname")), K::Ifname,
                "ND_ifname");
    add_all(conf, AUTHENTICATED);
    preauthenticated(conf);
    add_all(conf, USERS_TO_ROUTER);
    portal_rows(conf, NAME_ROWS);
    ip_range(conf);
    portal_rows(conf, PAGE_ROWS);
    redirect(conf);
    portal_rows(conf, LIMIT_ROWS);
    conf.add("TrafficControl yes");
    portal_rows(conf, SHAPING_ROWS);
    return conf.text;
}

}  // namespace

void start_splashd() {
    if (!nvram_matchi("ND_enable", 1)) return;
    insmod("ifb ipt_mark ipt_mac xt_mark xt_mac");
    // A file that cannot be written is reported; the daemon still starts
    // (on the user's own file, or on what an earlier start left).
    write_file_or_log(FACILITY, "configuration not written", CONF, nodogsplash_conf());
    eval_va("nodogsplash", "-c", getdefaultconfig("nodogsplash", "nodogsplash.conf"));
    vl_loginfo(FACILITY, "nocatsplash daemon successfully started");
}

void stop_splashd() { stop_process("nodogsplash", "nodogsplash daemon"); }
