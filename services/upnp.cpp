// UPnP port mapping: row upnp. The firmware's own daemon on the WAN face; a
// running one is told to pick up a new WAN (SIGUSR1) instead of restarted.
#include <signal.h>

#include <string>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/process.h"
#include "platform/utils/wanface.h"
#include "services/auxiliary.h"

void start_upnp() {
    if (nvram_match("wan_proto", "disabled")) return;
    std::string wanface = safe_get_wan_face();
    if (nvram_matchi("upnp_enable", 0)) {
        stop_upnp();
        return;
    }
    if (killall("upnp", SIGUSR1) > 0) return;
    if (!valid_ifname(wanface)) {
        vl_loginfo("upnp", "WAN interface name is no interface name, not started");
        return;
    }
    log_eval_va("upnp", "-D", "-W", wanface);
}

void stop_upnp() {
    stop_process("upnp", "daemon");
    remove_file("/tmp/bcmupnp.pid");
}
