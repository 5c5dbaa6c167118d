// Rows radio_off, radio_on and their per-radio forms (_0, _1, _2), which
// switch radios directly, and radio_timer, the daemon that switches them by
// schedule.
#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/wireless/radio_switch.h"
#include "wireless/wireless.h"

namespace {

constexpr int ALL_RADIOS = -1;
constexpr int SCHEDULED_RADIOS = 3;  // radio0_timer_enable .. radio2_timer_enable

bool any_timer_enabled() {
    for (int n = 0; n < SCHEDULED_RADIOS; ++n)
        if (nvram_ngeti("radio%d_timer_enable", n) != 0) return true;
    return false;
}

bool any_radio_enabled() {
    for (int n = 0; n < SCHEDULED_RADIOS; ++n)
        if (!nvram_nmatch("disabled", "wlan%d_net_mode", n)) return true;
    return false;
}

}  // namespace

void start_radio_off() { radio_off(ALL_RADIOS); }
void start_radio_off_0() { radio_off(0); }
void start_radio_off_1() { radio_off(1); }
void start_radio_off_2() { radio_off(2); }
void start_radio_on() { radio_on(ALL_RADIOS); }
void start_radio_on_0() { radio_on(0); }
void start_radio_on_1() { radio_on(1); }
void start_radio_on_2() { radio_on(2); }

void start_radio_timer() {
    if (!any_timer_enabled() || !any_radio_enabled()) return;
    // The daemon stays: it is not waited for.
    const char *argv[] = {"radio_timer", nullptr};
    pid_t pid = -1;
    _log_evalpid(argv, nullptr, 0, &pid);
}

void stop_radio_timer() { stop_process("radio_timer", "daemon"); }
