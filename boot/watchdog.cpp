// watchdog: the feeder of the hardware watchdog timer; one copy at most.
#include "boot/boot.h"
#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/process.h"

void start_watchdog() {
    if (nvram_matchi("disable_watchdog", 1) || pidof("watchdog") > 0) return;
    log_eval_va("watchdog");
}

void stop_watchdog() { stop_process("watchdog", "watchdog timer"); }
