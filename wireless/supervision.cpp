// Rows checkhostapd, restarthostapd and restarthostapd_ifneeded: the access
// point and station daemons of every radio, watched through their pid files
// and started again when they died (or always, in restart mode).
#include <csignal>
#include <string>
#include <string_view>

#include "core/row_calls.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/pidfile.h"
#include "platform/utils/process.h"
#include "platform/utils/strings.h"
#include "platform/wireless/radios.h"
#include "wireless/access_point.h"
#include "wireless/daemon_pid_files.h"
#include "wireless/radio_common.h"
#include "wireless/radio_driver.h"
#include "wireless/wireless.h"

namespace {

enum Mode { CHECK = 0, RESTART = 1, RESTART_IF_NEEDED = 2 };

// Modes whose interface runs wpa_supplicant rather than hostapd.
constexpr std::string_view SUPPLICANT_MODES[] = {"mesh", "sta", "wdssta", "wdssta_mtik", "infra"};

struct Daemon {
    const char *name;  // process name, also the log facility
    std::string (*pid_file)(const char *ifname);
    void (*restart)(const char *ifname);
};

// A station's supplicant runs inside the whole wireless set-up, and the WAN
// may ride on it: both come up again.
void restart_station(const char *) {
    deconfigure_wifi();
    configure_wifi();
    call_row_start("wan_boot");
}

void readdress_if_unbridged(const char *ifname) {
    if (!is_bridged(ifname)) address_interface(ifname);
}

void restart_access_point(const char *ifname) {
    launch_hostapd(vl_sprintf("/tmp/%s_hostap.conf", ifname).c_str(), ifname);
    if (nvram_nmatch("sta", "%s_mode", ifname)) return;
    readdress_if_unbridged(ifname);
    for (const std::string &vif : interface_vifs(ifname))
        if (usable_ifname(vif, "virtual interface")) readdress_if_unbridged(vif.c_str());
}

constexpr Daemon SUPPLICANT = {"wpa_supplicant", supplicant_pid_file, restart_station};
constexpr Daemon HOSTAPD = {"hostapd", hostapd_pid_file, restart_access_point};

void restart(const Daemon &d, const char *ifname, pid_t pid, int mode) {
    vl_loginfo(d.name,
               mode == RESTART ? "daemon on %s with pid %d is forced to be restarted...."
                               : "daemon on %s with pid %d died, restarting....",
               ifname, pid);
    d.restart(ifname);
}

void supervise_wireless_daemon(const char *ifname, int mode) {
    const Daemon &d = one_of(nvram_nget("%s_mode", ifname), SUPPLICANT_MODES) ? SUPPLICANT : HOSTAPD;
    const std::string pid_file = d.pid_file(ifname);
    pid_t pid = 0;
    if (!read_file(pid_file.c_str())) {
        if (mode == CHECK) return;
        mode = RESTART;
    } else {
        pid = read_pid_file(pid_file.c_str());
    }
    if (pid <= 0) {
        if (mode == RESTART) restart(d, ifname, 0, mode);
        return;
    }
    // A pid file outlives its daemon and the pid may name another process
    // now: only the daemon itself is alive, and only it is ever signalled.
    const bool alive = pid_is_named(pid, d.name);
    if (mode == RESTART) {
        if (alive) kill_pid(pid, SIGKILL);
    } else if (alive) {
        return;
    }
    restart(d, ifname, pid, mode);
}

void supervise_wireless(int mode) {
    for (int n = 0; n < getdevicecount(); ++n) {
        const std::string radio = radio_ifname(n);
        if (nvram_nmatch("disabled", "%s_net_mode", radio.c_str())) continue;
        supervise_wireless_daemon(radio.c_str(), mode);
        // A mac80211 radio has one hostapd for all its virtual interfaces.
        if (is_mac80211(radio.c_str())) continue;
        for (const std::string &vif : interface_vifs(radio.c_str()))
            if (usable_ifname(vif, "virtual interface")) supervise_wireless_daemon(vif.c_str(), mode);
    }
}

}  // namespace

void start_checkhostapd() { supervise_wireless(CHECK); }
void start_restarthostapd() { supervise_wireless(RESTART); }
void start_restarthostapd_ifneeded() { supervise_wireless(RESTART_IF_NEEDED); }
