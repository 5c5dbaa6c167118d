// hostapd's (re)start on one configuration file.
#include <csignal>
#include <string>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/pidfile.h"
#include "platform/utils/strings.h"
#include "wireless/access_point.h"
#include "wireless/daemon_pid_files.h"

namespace {

// hostapd's debug words for `<if>_wpa_debug` 1, 2 and 3.
constexpr const char *DEBUG_WORDS[] = {"-d", "-dd", "-ddd"};

}  // namespace

void launch_hostapd(const char *conf, const char *ifname) {
    if (!valid_ifname(ifname)) {
        vl_loginfo("hostapd", "interface name %s is not usable, hostapd not started", ifname);
        return;
    }
    // A pid file that missed the running instance would leave two on the radio.
    const std::string pidfile = hostapd_pid_file(ifname);
    const pid_t old = read_pid_file(pidfile.c_str());
    if (old > 0) signal_pid_named(old, "hostapd", SIGTERM);

    std::vector<std::string> argv = {"hostapd", "-B", "-P", pidfile};
    const int debug = nvram_ngeti("%s_wpa_debug", ifname);
    if (debug >= 1 && debug <= 3) {
        // The debug log shows keys: only root reads it.
        const std::string log = vl_sprintf("/tmp/%s_debug", ifname);
        make_private_file(log.c_str());
        argv.insert(argv.end(), {DEBUG_WORDS[debug - 1], "-f", log});
    }
    argv.push_back(conf);
    log_eval_argv(argv);
}
