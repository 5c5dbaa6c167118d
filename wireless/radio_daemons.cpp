#include "wireless/radio_daemons.h"

#include <string_view>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/bridge_config.h"
#include "platform/utils/exec.h"
#include "platform/utils/strings.h"
#include "wireless/access_point.h"
#include "wireless/daemon_pid_files.h"
#include "wireless/radio_common.h"

namespace {

// Station modes whose supplicant bridges its frames itself ("-b").
constexpr std::string_view BRIDGING_STATION_MODES[] = {"wdssta", "wdssta_mtik", "mesh", "wet"};

bool enabled(const std::string &vif) {
    return !nvram_nmatch("disabled", "%s_net_mode", vif.c_str()) && !nvram_nmatch("disabled", "%s_mode", vif.c_str());
}

// Position (from 1) of the radio's access point among its virtual
// interfaces: the first enabled one in mode "ap" or "wdsap", else the last
// enabled one; 0 when none is enabled.
int access_point_position(const char *ifname) {
    int position = 0, last_enabled = 0;
    for (const std::string &vif : interface_vifs(ifname)) {
        ++position;
        if (!enabled(vif)) continue;
        last_enabled = position;
        const std::string mode = nvram_nget("%s_mode", vif.c_str());
        if (mode == "ap" || mode == "wdsap") return position;
    }
    return last_enabled;
}

void launch_radio_hostapd(const char *ifname) {
    launch_hostapd(vl_sprintf("/tmp/%s_hostap.conf", ifname).c_str(), ifname);
}

// "-b BRIDGE" when asked for and the bridge is an interface name.
void add_bridge_words(std::vector<std::string> &argv, const char *ifname, bool bridge) {
    if (!bridge) return;
    const std::string name = getBridge(ifname);
    if (usable_ifname(name, "bridge")) argv.insert(argv.end(), {"-b", name});
}

// ("wpa_supplicant", "-P", PID, ["-b", BRIDGE], DEBUG, "-Dnl80211", "-iIF",
// ["-H", SOCKET], "-c", CONF); no pid file for an empty pidfile.
void start_supplicant(const char *ifname, const char *debug, bool bridge, const std::string &pidfile,
                      const std::string &hostapd_socket) {
    std::vector<std::string> argv = {"wpa_supplicant"};
    if (!pidfile.empty()) argv.insert(argv.end(), {"-P", pidfile});
    add_bridge_words(argv, ifname, bridge);
    argv.insert(argv.end(), {debug, "-Dnl80211", std::string("-i") + ifname});
    if (!hostapd_socket.empty()) argv.insert(argv.end(), {"-H", hostapd_socket});
    argv.insert(argv.end(), {"-c", vl_sprintf("/tmp/%s_wpa_supplicant.conf", ifname)});
    log_eval_argv(argv);
}

}  // namespace

void start_radio_daemons(const char *ifname, const std::string &mode) {
    if (!is_station_mode(mode)) {
        launch_radio_hostapd(ifname);
        return;
    }
    const char *debug = supplicant_debug_word(ifname);
    const std::string pidfile = supplicant_pid_file(ifname);
    const bool station_bridge = one_of(mode, BRIDGING_STATION_MODES) && is_bridged(ifname);
    const int k = access_point_position(ifname);
    if (k == 0) {
        if (mode != "tdma") start_supplicant(ifname, debug, station_bridge, pidfile, "");
        return;
    }
    const bool mesh_or_cell = mode == "mesh" || mode == "infra";
    if (mode != "mesh") launch_radio_hostapd(ifname);
    if (mesh_or_cell)
        start_supplicant(ifname, debug, is_bridged(ifname), pidfile, "");
    else
        start_supplicant(ifname, debug, station_bridge, pidfile, vl_sprintf("/var/run/hostapd/%s.%d", ifname, k));
    if (mesh_or_cell) launch_radio_hostapd(ifname);
}

void start_mesh_vif_supplicant(const char *vif, const char *debug) {
    start_supplicant(vif, debug, is_bridged(vif), "", "");
}
