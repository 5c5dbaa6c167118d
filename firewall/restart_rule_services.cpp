// The services that add rules of their own on top of a freshly loaded rule
// set, restarted in this order after each firewall start.
#include "boot/boot.h"
#include "firewall/firewall.h"
#include "firewall/firewall_start.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "services/hotspot.h"
#include "services/vpn.h"

void restart_rule_services() {
    if (nvram_matchi("wd_enable", 1)) {
        stop_wifidog();
        start_wifidog();
    }
    if (nvram_matchi("chilli_enable", 1) || nvram_matchi("hotss_enable", 1)) {
        stop_chilli();
        start_chilli();
    }
    if (nvram_matchi("openvpncl_enable", 1))
        eval_va("/tmp/openvpncl_fw.sh");
    if (nvram_matchi("openvpn_enable", 1))
        eval_va("/tmp/openvpnsrv_fw.sh");
    if (nvram_matchi("pppoeserver_enabled", 1)) {
        stop_pppoeserver();
        start_pppoeserver();
    }
    start_sfe();
    stop_splashd();
    start_splashd();
    start_sysctl_config();
}
