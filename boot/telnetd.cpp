// telnetd: the telnet shell, off while the factory login is unchanged.
#include "boot/accounts.h"
#include "boot/boot.h"
#include "core/daemon_control.h"
#include "core/service_deps.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"

void start_telnetd() {
    stop_telnetd();
    if (nvram_matchi("telnetd_enable", 0) || factory_credentials()) return;
    log_eval_va("telnetd");
}

void stop_telnetd() {
    stop_process("telnetd", "daemon");
    nvram_delstates(telnetd_deps());
}
