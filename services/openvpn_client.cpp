// OpenVPN client: rows openvpn and openvpn_wandone. The start sets up the
// policy routing of the listed hosts (table 10) and the kill switch before
// the tunnel is there, so nothing leaks while it comes up; the daemon runs
// under its plain name "openvpn".
#include <string>

#include "core/daemon_control.h"
#include "core/row_calls.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "services/openvpn_client.h"
#include "services/openvpn_common.h"
#include "services/vpn.h"

namespace {

constexpr const char *PROCESS = "openvpn";
constexpr const char *DESCRIPTION = "OpenVPN daemon (Client)";
constexpr const char *CREDENTIALS = "/tmp/openvpncl/credentials";

constexpr KeyFile KEY_FILES[] = {
    {"openvpncl_ca", "ca.crt", 0644},        {"openvpncl_client", "client.crt", 0644},
    {"openvpncl_key", "client.key", 0600},   {"openvpncl_tlsauth", "ta.key", 0600},
    {"openvpncl_pkcs12", "cert.p12", 0600},  {"openvpncl_static", "static.key", 0600},
};

constexpr const char *GENERATED_FILES[] = {
    "/tmp/openvpncl/openvpn.conf", "/tmp/openvpncl/route-up.sh", "/tmp/openvpncl/route-down.sh",
    OVPN_CLIENT_RULES, OVPN_SPLIT_DNS_UNDO,
};

// Table 10 empty and no rule leading into it.
void flush_vpn_table() {
    eval_va_silence("ip", "route", "flush", "table", PBR_TABLE);
    for (int i = 0; i < 1000; ++i)
        if (eval_va_silence("ip", "rule", "delete", "from", "0/0", "to", "0/0", "table", PBR_TABLE) != 0) break;
}

// The listed hosts' rules into table 10, which holds the tunnel's routes once
// it is up; until then it blocks (kill switch) or leads out through the WAN.
void policy_routing(const ClientPlan &p) {
    const char *list = nvram_safe_get("openvpncl_route");
    vl_loginfo(OPENVPN_FACILITY, "PBR via tunnel now using setroute_pbr(): %s", list);
    flush_vpn_table();
    if (p.killswitch && p.spbr == "1") {
        eval_va("ip", "route", "add", "prohibit", "default", "table", PBR_TABLE);
        vl_loginfo(OPENVPN_FACILITY, "PBR killswitch is active using: %s", list);
    } else {
        if (!p.wan_gateway.empty())
            eval_va("ip", "route", "add", "default", "via", p.wan_gateway, "table", PBR_TABLE);
        vl_loginfo(OPENVPN_FACILITY, "PBR is active but NO killwitch: %s", list);
    }
    vl_system("ip route show | grep -Ev '^default |^0.0.0.0/1 |^128.0.0.0/1 ' | while read route; do ip route add "
              "$route table 10 >/dev/null 2>&1; done");
    for (const PolicyRule &rule : p.rules) eval_argv(policy_rule_command(rule));
}

void general_killswitch(const ClientPlan &p) {
    vl_loginfo(OPENVPN_FACILITY, "General Killswitch for OpenVPN enabled from OpenVPN");
    if (!p.wanface.empty()) {
        eval_va_silence("iptables", "-D", "FORWARD", "-o", p.wanface, "-j", "DROP");
        eval_va("iptables", "-I", "FORWARD", "-o", p.wanface, "-j", "DROP");
    }
    if (nvram_match("sfe", "1")) {
        call_row_stop("sfe");
        call_row_start("sfe");
    }
    // Reading these files flushes connection tracking, so no connection
    // opened before keeps its way out.
    for (const char *flush : {"/proc/net/ip_conntrack_flush", "/proc/sys/net/netfilter/nf_conntrack_flush"})
        (void)read_file(flush);
}

// The user name and the password, one line each; a line break in either would
// shift the password into the wrong line: cut there.
bool write_credentials() {
    const std::string text = first_line_of(nvram_safe_get("openvpncl_user"), OPENVPN_FACILITY, "openvpncl_user") + "\n" +
                             first_line_of(nvram_safe_get("openvpncl_pass"), OPENVPN_FACILITY, "openvpncl_pass") + "\n";
    if (write_file_atomic(CREDENTIALS, text, 0600) == 0) return true;
    vl_loginfo(OPENVPN_FACILITY, "cannot write %s", CREDENTIALS);
    return false;
}

bool write_files(const ClientPlan &p) {
    if (nvram_matchi("openvpncl_upauth", 1) && !write_credentials()) return false;
    if (write_file_atomic("/tmp/openvpncl/openvpn.conf", openvpn_client_conf(p), 0600) != 0) {
        vl_loginfo(OPENVPN_FACILITY, "cannot write /tmp/openvpncl/openvpn.conf");
        return false;
    }
    if (p.policy) write_nvram("/tmp/openvpncl/policy_ips", "openvpncl_route", 0600);
    return write_ovpn_script("/tmp/openvpncl/route-up.sh", openvpn_client_route_up(p)) &&
           write_ovpn_script("/tmp/openvpncl/route-down.sh", openvpn_client_route_down(p));
}

void remove_killswitch() {
    const std::string face = ovpn_wanface();
    if (!face.empty()) eval_va_silence("iptables", "-D", "FORWARD", "-o", face, "-j", "DROP");
}

// The stop's work once the daemon is gone.
void clean_up() {
    remove_key_files(OVPN_CLIENT_DIR, KEY_FILES);
    for (const char *file : GENERATED_FILES) remove_file(file);
    flush_vpn_table();
    remove_killswitch();
    eval_va_silence("/usr/bin/controlovpnwdog.sh", "0");
}

}  // namespace

void start_openvpn() {
    if (!nvram_matchi("openvpncl_enable", 1)) return;
    load_openvpn_modules();
    vl_loginfo(OPENVPN_FACILITY, "OpenVPN daemon (Client) starting/restarting...");
    if (mkdir_p(OVPN_CLIENT_DIR, 0700) != 0 || set_file_mode(OVPN_CLIENT_DIR, 0700) != 0) {
        vl_loginfo(OPENVPN_FACILITY, "cannot make %s", OVPN_CLIENT_DIR);
        return;
    }
    if (!write_key_files(OVPN_CLIENT_DIR, KEY_FILES)) return;
    const ClientPlan p = openvpn_client_plan();
    if (p.policy) policy_routing(p);
    if (!p.if_match.empty())
        vl_loginfo(OPENVPN_FACILITY,
                   "Router is not in Gateway mode, WAP detected will try to adjust firewall rules but checking is "
                   "necessary!");
    if (p.killswitch && p.spbr != "1") general_killswitch(p);
    if (!write_files(p)) return;
    launch_openvpn(PROCESS, "openvpncl");
    if (nvram_matchi("openvpncl_wdog", 1)) eval_va("/usr/bin/controlovpnwdog.sh", "1", p.bridge ? "1" : "0");
}

void stop_openvpn() {
    nvram_unset("openvpn_get_dns");
    if (stop_process(PROCESS, DESCRIPTION) == STOP_NOT_RUNNING) return;
    clean_up();
}

void stop_openvpn_wandone() {
    if (!nvram_matchi("openvpncl_enable", 1)) return;
    if (stop_process(PROCESS, DESCRIPTION) == STOP_NOT_RUNNING) return;
    clean_up();
}
