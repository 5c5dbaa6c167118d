// The single-program daemons without a configuration file: rows wol, nstxd,
// iptqueue and wland.
#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "services/auxiliary.h"

// Names the setting this service depends on; stop_wol hands the same name to nvram_delstates, so
// the two have to stay in step.
const char *wol_deps() { return "wol_enable"; }
const char *wol_proc() { return "wol"; }

void start_wol() {
    // Stopping comes before the switch is read, so a start with wol_enable at 0 still ends a
    // running daemon.
    stop_wol();
    if (nvram_matchi("wol_enable", 0)) return;
    log_eval_va("wol");
}

void stop_wol() {
    stop_process("wol", "Wake On LAN Daemon");
    nvram_delstates("wol_enable");
}

void start_nstxd() {
    if (!nvram_matchi("nstxd_enable", 1)) return;
    stop_nstxd();
    log_eval_va("nstxd");
}

void stop_nstxd() { stop_process("nstxd", "daemon"); }

void start_iptqueue() {
    if (nvram_matchi("iptqueue_enable", 0)) return;
    log_eval_va("iptqueue");
}

void stop_iptqueue() { stop_process("iptqueue", "daemon"); }

void start_wland() {
    // No setting is read here: a call replaces whatever wland is running.
    stop_wland();
    log_eval_va("wland");
}

void stop_wland() { stop_process("wland", "daemon"); }
