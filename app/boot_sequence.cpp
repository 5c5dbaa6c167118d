// init_start / init_stop / init_restart: every service of the router up, in
// the fixed boot order, and down again in reverse groups.
//
// Each step is first announced to the crash handler with its name, so that a
// crash report names the step that failed.
#include "app/boot_sequence.h"

#include <csignal>

#include "boot/boot.h"
#include "core/steps.h"
#include "core/user_scripts.h"
#include "lan/lan.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/airbag.h"
#include "platform/utils/exec.h"
#include "platform/utils/led.h"
#include "platform/utils/process.h"
#include "services/hotspot.h"
#include "wan/wan.h"
#include "wireless/wireless.h"

namespace {

// Runs as a boot step and is also the whole of start_init_restart, so a change here alters both.
void copy_lazy_wds() { nvram_set("wl0_lazy_wds", nvram_safe_get("wl_lazy_wds")); }

void start_base_services() { eval_va("startservices"); }
// Its row comes before start_wan_boot, so sysup already reads 1 while the WAN, the radios and the
// web server are still to be started.
void mark_system_up() { nvram_seti("sysup", 1); }

// Both settings must be 1; with only one of them set, the radios come up as usual.
bool radios_off_at_boot() {
    return nvram_matchi("radiooff_button", 1) && nvram_matchi("radiooff_boot_off", 1);
}
void start_radios() {
    if (radios_off_at_boot()) {
        // The row of this step has no name, so the note is set here, ahead of the call, and tells
        // which of the two branches was running.
        airbag_setpostinfo("start_radio_off");
        start_radio_off();
        for (int led : {16, 17, 18}) led_control(led, LED_OFF);
    } else {
        airbag_setpostinfo("start_radio_on");
        start_radio_on();
    }
}

// The trailing & puts the script in the shell's background: the boot goes on to the web server
// while the script may still be running.
void start_postinit_script() { vl_system("/etc/postinit&"); }
void start_httpd_and_led() {
    start_httpd();
    led_control(1, LED_OFF);
}
void start_boot_usb() { start_drivers(); }  // USB stack for boot (start_usb with the boot flag)
void hand_over_to_user_scripts() { eval_va("startservice_f", "modules_wait"); }

// Rows run from top to bottom, and nullptr means there is no name to announce. start_setup_vlans
// is listed twice on purpose of order: once before start_bridging and again after start_lan, so
// neither row is a stray duplicate to drop.
constexpr Step BOOT_STEPS[] = {
    {nullptr, tune_network},
    {nullptr, copy_lazy_wds},
    {"start_jffs2", start_jffs2},
    {"start_syslog", start_syslog},
    {"start_ipv6", start_ipv6},
    {"start_resetbutton", start_resetbutton},
    {"start_setup_vlans", start_setup_vlans},
    {"start_bridging", start_bridging},
    {"start_lan", start_lan},
    {"start_setup_vlans", start_setup_vlans},
    {"start_bonding", start_bonding},
    {"start_stabridge", start_stabridge},
    {"start_vlantagging", start_vlantagging},
    {"start_bridgesif", start_bridgesif},
    {nullptr, start_base_services},
    {nullptr, mark_system_up},
    {"start_wan_boot", start_wan_boot},
    {"start_ttraff", start_ttraff},
    {nullptr, start_radios},  // announces radio_off or radio_on itself
    {"start_radio_timer", start_radio_timer},
    {"start_chilli", start_chilli},
    {"start_wifidog", start_wifidog},
    {nullptr, start_postinit_script},
    {"start_httpd", start_httpd_and_led},
    {"stop_resetbutton", stop_resetbutton},
    {"start_resetbutton", start_resetbutton},
    {nullptr, start_boot_usb},
    {nullptr, hand_over_to_user_scripts},
};

// SIGKILL cannot be caught, so the clients end at once without any exit handling of their own.
void kill_dhcp_clients() { killall("udhcpc", SIGKILL); }
void stop_base_services() { eval_va("stopservices"); }

// Not an exact mirror of BOOT_STEPS: start_run_rc_shutdown comes last, after the stop_wan and
// stop_lan rows, so what it runs cannot count on the network.
constexpr Step SHUTDOWN_STEPS[] = {
    {nullptr, kill_dhcp_clients},
    {nullptr, stop_base_services},
    {"stop_radio_timer", stop_radio_timer},
    {"stop_ttraff", stop_ttraff},
    {"stop_wan", stop_wan},
    {"stop_stabridge", stop_stabridge},
    {"stop_bridging", stop_bridging},
    {"stop_bonding", stop_bonding},
    {"stop_bridgesif", stop_bridgesif},
    {"stop_vlantagging", stop_vlantagging},
    {"stop_lan", stop_lan},
    {"stop_resetbutton", stop_resetbutton},
    {"stop_ipv6", stop_ipv6},
    {"start_run_rc_shutdown", start_run_rc_shutdown},
};

}  // namespace

void start_init_start() { run_steps(BOOT_STEPS, StepNotes::ToAirbag); }

void start_init_stop() { run_steps(SHUTDOWN_STEPS, StepNotes::ToAirbag); }

// Neither table is run: a restart only refreshes wl0_lazy_wds and leaves the services as they are.
void start_init_restart() { copy_lazy_wds(); }
