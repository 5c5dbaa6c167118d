// PPPoE server: row pppoeserver. pppoe-server answers PPPoE discovery on a
// LAN-side interface and runs pppd for each client with the options written
// here; clients authenticate against the local accounts or RADIUS servers.
// A firewall build restarts the server (its FORWARD rules go with the old
// rule set).
#include <string>
#include <string_view>
#include <vector>

#include "core/daemon_control.h"
#include "core/row_calls.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "services/ppp_servers.h"
#include "services/pppoeserver.h"
#include "services/vpn.h"

namespace {

void ppp_forward_rules(const char *op) {
    eval_va("/usr/sbin/iptables", op, "FORWARD", "-i", "ppp+", "-j", "ACCEPT");
    eval_va("/usr/sbin/iptables", op, "FORWARD", "-o", "ppp+", "-j", "ACCEPT");
}

// An option and its setting for the launch, when the setting is valid.
struct LaunchOption {
    const char *flag;
    const char *setting;
    bool (*valid)(const char *);
};

bool ipv4(const char *v) { return sv_valid_ipaddr(v); }
bool session_count(const char *v) { return sv_valid_range(v, 0, 65535); }

constexpr LaunchOption LAUNCH_OPTIONS[] = {
    {"-x", "pppoeserver_sessionlimit", session_count},
    {"-N", "pppoeserver_clcount", session_count},
    {"-R", "pppoeserver_pool", ipv4},
};

void launch(const char *ifname) {
    // The LAN bridge's address is lan_ipaddr; other interfaces have their own.
    std::string local_key = std::string_view(ifname) == "br0" ? "lan_ipaddr" : std::string(ifname) + "_ipaddr";
    const char *local = nvram_safe_get(local_key.c_str());
    std::vector<std::string> argv = {"pppoe-server", "-k", "-I", ifname};
    if (sv_valid_ipaddr(local))
        argv.insert(argv.end(), {"-L", local});
    else
        vl_loginfo(PPPOESERVER_LOG, "%s is no address: the server's own address left to the daemon",
                   local_key.c_str());
    argv.push_back("-i");
    for (const LaunchOption &o : LAUNCH_OPTIONS) {
        const char *value = nvram_safe_get(o.setting);
        if (o.valid(value))
            argv.insert(argv.end(), {o.flag, value});
        else
            vl_loginfo(PPPOESERVER_LOG, "%s is not valid: %s left out", o.setting, o.flag);
    }
    // The options file is named, whatever the daemon's build takes by default.
    argv.insert(argv.end(), {"-X", "/var/run/pppoeserver.pid", "-O", PPPOESERVER_OPTIONS});
    log_eval_argv(argv);
}

}  // namespace

bool pppoeserver_wan_is_ppp() {
    return nvram_match("wan_proto", "pppoe") || nvram_match("wan_proto", "pptp") ||
           nvram_match("wan_proto", "pppoe_dual");
}

void start_pppoeserver() {
    if (!nvram_match("pppoeserver_enabled", "1")) return;
    const char *ifname = nvram_safe_get("pppoeserver_interface");
    if (!valid_ifname(ifname)) {
        vl_loginfo(PPPOESERVER_LOG, "pppoeserver_interface is no interface name: not started");
        return;
    }
    mkdir_p(PPPOESERVER_DIR, 0700);
    write_pppoeserver_options();
    if (nvram_match("pppoeradius_enabled", "1"))
        write_pppoeserver_radius_files();
    else
        write_pppoeserver_secrets();
    write_pppoeserver_scripts();
    if (ppp_server_flash_usable()) ppp_server_copy_peer_db(PPPOE_SAVED_PEER_DB, PPPOE_PEER_DB);
    if (!pppoeserver_wan_is_ppp()) ppp_forward_rules("-I");
    call_row_start("pppmodules");
    launch(ifname);
}

void stop_pppoeserver() {
    if (stop_process("pppoe-server", "daemon") == STOP_NOT_RUNNING) return;
    remove_file(PPPOE_CONNECTED);
    for (const char *file : {PPPOESERVER_RADIUS_CONF, PPPOESERVER_RADIUS_SERVERS, PPPOESERVER_IP_UP,
                             PPPOESERVER_IP_DOWN, PPPOESERVER_OPTIONS})
        remove_file(file);
    if (ppp_server_flash_usable()) ppp_server_copy_peer_db(PPPOE_PEER_DB, PPPOE_SAVED_PEER_DB);
    if (!pppoeserver_wan_is_ppp()) ppp_forward_rules("-D");
}
