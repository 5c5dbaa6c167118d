// The redial daemon that restarts a dropped link, and the forced dial of a
// dial-on-demand link.
#include <string>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/process.h"
#include "platform/utils/symlink.h"
#include "platform/utils/wan_types.h"
#include "wan/l2tp_control.h"
#include "wan/wan.h"
#include "wan/wan_common.h"

namespace {
constexpr const char *DEFAULT_REDIAL_PERIOD = "30";
constexpr int PING_TIMEOUT = 3;
}  // namespace

void start_redial() {
    using namespace wan;
    if (pidof("redial") > 0)
        stop_redial();
    make_ppp_dir();
    force_symlink("/sbin/redial", "/tmp/ppp/redial");
    const char *period = nvram_safe_get("ppp_redialperiod");
    if (!sv_valid_range(period, 1, 86400))
        period = DEFAULT_REDIAL_PERIOD;
    const char *argv[] = {"/tmp/ppp/redial", period, nullptr};
    pid_t pid = 0;
    vl_logstart("ppp_redial", _evalpid(argv, "/dev/null", 0, &pid));
}

void stop_redial() { stop_process("redial", "ppp redial daemon"); }

// The first packet towards the gateway is what makes a demand link dial.
void start_force_to_dial() {
    using namespace wan;
    std::string gw = nvram_safe_get("wan_gateway");
    wait_seconds(1);
    WanProto type = wan_type().id;
    if (type == WanProto::L2TP) {
        l2tp_connect();
    } else if (type == WanProto::HEARTBEAT) {
        start_heartbeat_boot();
    } else if (sv_valid_ipaddr(gw)) {
        const char *argv[] = {"ping", "-c", "1", gw.c_str(), nullptr};
        _evalpid(argv, nullptr, PING_TIMEOUT, nullptr);
    }
}
