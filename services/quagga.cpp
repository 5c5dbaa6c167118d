// The routing suite: rows zebra and quagga_writememory. The kernel-route
// manager zebra runs with the daemons that the words of `wk_mode` select,
// all under the supervisor; each gets its file in "/tmp", from the user's
// own text or generated (quagga_conf.h).
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"
#include "platform/utils/wanface.h"
#include "services/quagga_conf.h"
#include "services/routing.h"

namespace {

constexpr const char *ZEBRA_CONF = "/tmp/zebra.conf";
constexpr size_t LAUNCH_SIZE = 64, MODE_WORD = 32;

// The RIP directions are all "0" and zebra has no file of the user's.
bool routing_off() {
    for (const char *key : {"dr_lan_tx", "dr_lan_rx", "dr_wan_tx", "dr_wan_rx"})
        if (!nvram_match(key, "0")) return false;
    return !nvram_matchi("zebra_copt", 1);
}

enum class Gate { None, SilentWhenOff, SayWhenOff };

struct RoutingDaemon {
    const char *word;  // of wk_mode
    const char *daemon;
    const char *conf;
    std::optional<std::string> (*text)(const std::string &wanface);
    Gate gate;
};

constexpr RoutingDaemon DAEMONS[] = {
    {"ospf", "ospfd", "/tmp/ospfd.conf", ospfd_conf_text, Gate::None},
    {"ospf6", "ospf6d", "/tmp/ospf6d.conf", ospf6d_conf_text, Gate::None},
    {"bgp", "bgpd", "/tmp/bgpd.conf", bgpd_conf_text, Gate::SilentWhenOff},
    {"router", "ripd", "/tmp/ripd.conf", ripd_conf_text, Gate::SayWhenOff},
};

const RoutingDaemon *daemon_of(const std::string &word) {
    for (const RoutingDaemon &d : DAEMONS)
        if (word == d.word) return &d;
    return nullptr;
}

// The files hold the users' own texts, which may carry passwords: 0600.
int write_routing_file(const char *path, const std::string &text) {
    return write_file_or_log(QUAGGA_FACILITY, "routing daemon left out", path, text, 0600) == 0 ? 0 : errno;
}

int write_zebra_conf() { return write_routing_file(ZEBRA_CONF, zebra_conf_text()); }

// zebra's file and the daemon's own; 0, or the error number of the one that
// could not be written (said on standard error and in the log).
int write_daemon_files(const RoutingDaemon &d, const std::string &wanface) {
    if (int err = write_zebra_conf()) return err;
    std::optional<std::string> text = d.text(wanface);
    if (!text) {
        vl_loginfo(QUAGGA_FACILITY, "%s left out", d.daemon);
        return EINVAL;
    }
    return write_routing_file(d.conf, *text);
}

}  // namespace

std::string zebra_conf_text() {
    std::string text;
    if (nvram_matchi("zebra_copt", 1) && nvram_matchi("zebra_log", 1)) text = "log file /var/log/zebra.log\n";
    fwritenvram("zebra_conf", text);
    return text;
}

void start_zebra() {
    std::string launch = "watchquagga -dz -r '%s -d' zebra";
    int started = 0;
    const std::string wanface = safe_get_wan_face();
    for (const std::string &word : foreach_words(nvram_safe_get("wk_mode"), " ", MODE_WORD)) {
        const RoutingDaemon *d = daemon_of(word);
        if (!d) continue;
        if (d->gate != Gate::None && routing_off()) {
            if (d->gate == Gate::SayWhenOff) fputs("zebra disabled.\n", stderr);
            continue;
        }
        if (write_daemon_files(*d, wanface) != 0) continue;
        launch = vl_cut(launch + " " + d->daemon, LAUNCH_SIZE);
        ++started;
    }
    if (started == 0) return;
    vl_loginfo(QUAGGA_FACILITY, "(%s) successfully initiated", launch.c_str());
    // Fixed text only: the supervisor fills "%s" with each daemon's name.
    vl_system(launch.c_str());
}

void stop_zebra() {
    for (const char *name : {"watchquagga", "zebra", "ripd", "ospfd", "ospf6d", "bgpd"}) stop_process(name, "daemon");
}
