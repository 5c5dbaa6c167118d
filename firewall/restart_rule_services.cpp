// The services that add rules of their own on top of a freshly loaded rule
// set, restarted in this order after each firewall start.
#include "boot/boot.h"
#include "core/steps.h"
#include "firewall/firewall.h"
#include "firewall/firewall_start.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/own_file.h"
#include "services/hotspot.h"
#include "services/vpn.h"

namespace {

bool wifidog_on() { return nvram_matchi("wd_enable", 1); }
bool hotspot_on() { return nvram_matchi("chilli_enable", 1) || nvram_matchi("hotss_enable", 1); }
bool openvpn_client_on() { return nvram_matchi("openvpncl_enable", 1); }
bool openvpn_server_on() { return nvram_matchi("openvpn_enable", 1); }
bool pppoe_server_on() { return nvram_matchi("pppoeserver_enabled", 1); }

// The OpenVPN client and server leave their rules as scripts in /tmp, where
// every user may create names: only root's own script is run.
void run_rule_script(const char *path) {
    if (own_script(path))
        eval_va(path);
    else if (f_exists(path))
        vl_loginfo("firewall", "%s is not root's own script, not run", path);
}
void run_openvpn_client_rules() { run_rule_script("/tmp/openvpncl_fw.sh"); }
void run_openvpn_server_rules() { run_rule_script("/tmp/openvpnsrv_fw.sh"); }

constexpr Step RULE_SERVICE_STEPS[] = {
    {"stop_wifidog", stop_wifidog, wifidog_on},
    {"start_wifidog", start_wifidog, wifidog_on},
    {"stop_chilli", stop_chilli, hotspot_on},
    {"start_chilli", start_chilli, hotspot_on},
    {"/tmp/openvpncl_fw.sh", run_openvpn_client_rules, openvpn_client_on},
    {"/tmp/openvpnsrv_fw.sh", run_openvpn_server_rules, openvpn_server_on},
    {"stop_pppoeserver", stop_pppoeserver, pppoe_server_on},
    {"start_pppoeserver", start_pppoeserver, pppoe_server_on},
    {"start_sfe", start_sfe},
    {"stop_splashd", stop_splashd},
    {"start_splashd", start_splashd},
    {"start_sysctl_config", start_sysctl_config},
};

}  // namespace

void restart_rule_services() { run_steps(RULE_SERVICE_STEPS); }
