// Captive portal with a remote authentication server: row wifidog.
// "/tmp/wifidog/wifidog.conf" is written from the settings (the firewall rule
// sets are the user's own `wd_config`, or the defaults), the daemon started,
// and the gateway interface let through to the authentication server.
//
// The file holds the portal's HTTP password: it is created 0600 (the folder
// is 0744, as the daemon's tools expect to look into it).
#include <string>
#include <string_view>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/wanface.h"
#include "services/hotspot.h"
#include "services/portal_values.h"

namespace {

constexpr const char *FACILITY = "wifidog";
constexpr const char *DIR = "/tmp/wifidog/";
constexpr const char *CONF = "/tmp/wifidog/wifidog.conf";

using K = PortalValue;

constexpr PortalRow GATEWAY_ROWS[] = {
    {"wd_iface", "GatewayInterface", K::Ifname},  {"wd_gwport", "GatewayPort", K::Port},
    {"wd_httpdcon", "HTTPDMaxConn", K::Number},   {"wd_httpdname", "HTTPDName", K::Word},
    {"wd_interval", "CheckInterval", K::Number},  {"wd_timeout", "ClientTimeout", K::Number},
    {"wd_maclist", "TrustedMACList", K::MacList}, {"wd_messagefile", "HtmlMessageFile", K::Path},
};
constexpr PortalRow SERVER_PORT_ROWS[] = {
    {"wd_sslport", "SSLPort", K::Port},
    {"wd_httpport", "HTTPPort", K::Port},
};
constexpr PortalRow AUTH_ROWS[] = {
    {"wd_realm", "HTTPDRealm", K::Text},
    {"wd_username", "HTTPDUserName", K::Word},
    {"wd_password", "HTTPDPassword", K::Word},
};

// Who may go where before and after logging in.
constexpr const char *DEFAULT_RULE_SETS[] = {
    "FirewallRuleSet validating-users {", "FirewallRule allow to 0.0.0.0/0", "}",
    "FirewallRuleSet known-users {",      "FirewallRule allow to 0.0.0.0/0", "}",
    "FirewallRuleSet unknown-users {",    "FirewallRule allow udp port 53",  "FirewallRule allow tcp port 53",
    "FirewallRule allow udp port 67",     "FirewallRule allow tcp port 67",  "}",
    "FirewallRuleSet locked-users {",     "FirewallRule block to 0.0.0.0/0", "}",
};

void gateway_id(ConfFile &conf) {
    const bool own = *nvram_safe_get("wd_gwid");
    const char *key = own ? "wd_gwid" : "router_name";
    portal_line(conf, "GatewayID", nvram_safe_get(key), K::Word, key);
}

void external_interface(ConfFile &conf) {
    if (nvram_match("wan_proto", "disabled"))
        portal_line(conf, "ExternalInterface", nvram_safe_get("wd_extiface"), K::Ifname, "wd_extiface");
    else
        portal_line(conf, "ExternalInterface", safe_get_wan_face(), K::Ifname, "the WAN interface");
}

void auth_server(ConfFile &conf) {
    conf.add("AuthServer {");
    portal_line(conf, "Hostname", nvram_safe_get("wd_hostname"), K::Host, "wd_hostname");
    conf.line("SSLAvailable", nvram_matchi("wd_sslavailable", 1) ? "yes" : "no", "wd_sslavailable");
    portal_rows(conf, SERVER_PORT_ROWS);
    if (nvram_matchi("wd_auth", 1)) portal_rows(conf, AUTH_ROWS);
    portal_line(conf, "Path", nvram_safe_get("wd_path"), K::Path, "wd_path");
    conf.add("}");
}

std::string wifidog_conf() {
    ConfFile conf{FACILITY, wifidog_line};
    gateway_id(conf);
    external_interface(conf);
    portal_rows(conf, GATEWAY_ROWS);
    auth_server(conf);
    if (*nvram_safe_get("wd_config")) {
        fwritenvram("wd_config", conf.text);
    } else {
        for (const char *line : DEFAULT_RULE_SETS) conf.add(line);
    }
    return conf.text;
}

// The gateway interface reaches the authentication server before any login;
// deleted first so that restarts keep one copy.
void auth_server_rule() {
    const char *iface = nvram_safe_get("wd_iface");
    const char *host = nvram_safe_get("wd_hostname");
    if (!portal_value_ok(K::Ifname, iface) || !portal_value_ok(K::Host, host)) return;
    for (const char *op : {"-D", "-I"}) eval_va("iptables", op, "FORWARD", "-i", iface, "-d", host, "-j", "ACCEPT");
}

}  // namespace

void start_wifidog() {
    if (!nvram_matchi("wd_enable", 1)) return;
    insmod("ipt_mark ipt_mac xt_mark xt_mac");
    mkdir_p(DIR, 0744);
    if (write_file_or_log(FACILITY, "not started", CONF, wifidog_conf(), 0600) != 0) return;
    log_eval_va("wifidog", "-c", CONF);
    auth_server_rule();
}

void stop_wifidog() { stop_process("wifidog", "daemon"); }
