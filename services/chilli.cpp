// Row chilli: the hotspot daemon on one interface, in the plain mode
// (`chilli_enable`: the operator's RADIUS servers and portal) or the provider
// mode (`hotss_enable`: a provider's, which switches the plain mode on for
// itself and off again when it ends, marked by `chilli_def_enable` 0). A
// running daemon rereads its files; one is started only when none runs.
#include <stdlib.h>

#include <string>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/wifi_roles.h"
#include "services/chilli.h"
#include "services/hotspot.h"

namespace {

constexpr const char *STATE_DIR = "/var/run/chilli1";

// The connect scripts live on persistent storage: the flash file system, or
// a USB disc mounted in its place.
bool persistent_scripts() {
    return nvram_matchi("jffs_mounted", 1) || (nvram_matchi("usb_enable", 1) && nvram_matchi("usb_storage", 1) &&
                                               nvram_matchi("usb_automnt", 1) && nvram_match("usb_mntpoint", "jffs"));
}

void fill_interface(const char *key) {
    if (*nvram_safe_get(key) == '\0') nvram_set(key, get_wdev().c_str());
}

void launch() {
    setenv("CHILLISTATEDIR", STATE_DIR, 1);
    mkdir_p(STATE_DIR, 0700);
    const bool provider = f_exists(HOTSS_CONF);
    const int status = eval_va("chilli", "--statedir=/var/run/chilli1", "--pidfile=/var/run/chilli1/chilli.pid", "-c",
                               provider ? HOTSS_CONF : CHILLI_CONF);
    vl_logstart("chillispot", status);
    if (provider) vl_logstart("hotspotsystem", 0);
}

}  // namespace

void start_chilli() {
    const bool plain = nvram_matchi("chilli_enable", 1), provider = nvram_matchi("hotss_enable", 1);
    if (plain && nvram_match("chilli_def_enable", "0") && !provider) {
        // The provider mode that had switched the plain mode on is off now.
        nvram_unset("chilli_def_enable");
        nvram_set("chilli_enable", "0");
        stop_chilli();
        return;
    }
    if (!plain && !provider) {
        nvram_unset("chilli_def_enable");
        stop_chilli();
        return;
    }
    insmod("tun");
    const bool persistent = persistent_scripts();
    fill_interface("chilli_interface");
    fill_interface("hotss_interface");
    if (mkdir_p(CHILLI_DIR, 0700) != 0) log_file_failure(CHILLI_LOG, "hotspot files not written", "create", CHILLI_DIR);
    if (write_chilli_scripts() && persistent) write_chilli_con_scripts();
    if (provider)
        write_hotss_conf(persistent);
    else if (plain)
        write_chilli_plain_conf(persistent);
    if (reload_process("chilli") == 0) return;
    launch();
}

void stop_chilli() {
    if (stop_process("chilli", "daemon") == STOP_NOT_RUNNING) return;
    for (const char *path : {CHILLI_CONF, HOTSS_CONF, CHILLI_IP_UP, CHILLI_IP_DOWN}) remove_file(path);
}

void restart_chilli() { start_chilli(); }
