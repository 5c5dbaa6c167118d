// telnetd: the telnet shell, off while the factory login is unchanged.
// Telnet sends the password in the clear, so it runs only when asked for
// (`telnetd_enable` 1); an empty or absent switch keeps it off.
#include "boot/accounts.h"
#include "boot/boot.h"
#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"

const char *telnetd_deps() { return "telnetd_enable http_username http_passwd"; }
const char *telnetd_proc() { return "telnetd"; }

void start_telnetd() {
    stop_telnetd();
    if (!nvram_matchi("telnetd_enable", 1) || factory_credentials()) return;
    log_eval_va("telnetd");
}

void stop_telnetd() {
    stop_process("telnetd", "daemon");
    nvram_delstates(telnetd_deps());
}
