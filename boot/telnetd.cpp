// telnetd: the telnet shell, off while the factory login is unchanged.
#include "boot/accounts.h"
#include "boot/boot.h"
#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"

const char *telnetd_deps() { return "telnetd_enable http_username http_passwd"; }
const char *telnetd_proc() { return "telnetd"; }

void start_telnetd() {
    stop_telnetd();
    if (nvram_matchi("telnetd_enable", 0) || factory_credentials()) return;
    log_eval_va("telnetd");
}

void stop_telnetd() {
    stop_process("telnetd", "daemon");
    nvram_delstates(telnetd_deps());
}
