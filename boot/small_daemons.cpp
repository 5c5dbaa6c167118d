// The small firmware daemons without configuration files: the connection
// notifier, the reset-button watcher, the traffic counter, the process
// monitor, the stop of the time client; and the temperature limits of the
// hardware monitor.
#include <string>

#include "boot/boot.h"
#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/wan_types.h"
#include "platform/utils/wifi_roles.h"

namespace {

// The temperature sensor's folder on old and new kernels, and its file prefix.
struct Sensor {
    const char *dir;
    const char *name;
};
constexpr Sensor TEMPERATURE_SENSORS[] = {
    {"/sys/devices/platform/IXP4XX-I2C.0/i2c-adapter:i2c-0/0-0028", "temp"},
    {"/sys/devices/platform/IXP4XX-I2C.0/i2c-0/0-0028", "temp1"},
};

bool ttraff_wanted() {
    if (!nvram_matchi("ttraff_enable", 1)) return false;
    if (*nvram_safe_get("ttraff_iface")) return true;
    return !wan_type().disabled && getWET().empty();
}

}  // namespace

const char *notifier_deps() { return "warn_enabled"; }
const char *notifier_proc() { return "notifier"; }
void start_notifier() {
    if (nvram_match("warn_enabled", "1")) log_eval_va("notifier");
}
void stop_notifier() { stop_process("notifier", "conntrack notifier"); }

void start_resetbutton() { log_eval_va("resetbutton"); }
void stop_resetbutton() { stop_process("resetbutton", "daemon"); }

const char *ttraff_deps() { return "ttraff_enable ttraff_iface wan_proto"; }
const char *ttraff_proc() { return "ttraff"; }
void start_ttraff() {
    stop_ttraff();
    if (ttraff_wanted()) log_eval_va("ttraff");
}
void stop_ttraff() {
    stop_process("ttraff", "traffic counter daemon");
    nvram_delstates(ttraff_deps());
}

void start_process_monitor() {
    if (!nvram_matchi("pmonitor_enable", 0)) log_eval_va("process_monitor");
}
void stop_process_monitor() { stop_process("process_monitor", "daemon"); }

void stop_ntpc() { stop_process("ntpclient", "Network Time Protocol client"); }

// Limits in the sensor's unit (1/100 degree); written straight into its files.
void start_hwmon() {
    const std::string max = std::to_string(nvram_geti("hwmon_temp_max") * 100) + "\n";
    const std::string hyst = std::to_string(nvram_geti("hwmon_temp_hyst") * 100) + "\n";
    for (const Sensor &s : TEMPERATURE_SENSORS) {
        const std::string base = std::string(s.dir) + "/" + s.name;
        writeproc((base + "_max").c_str(), max.c_str());
        writeproc((base + "_max_hyst").c_str(), hyst.c_str());
    }
    vl_loginfo("hwmon", "successfully started");
}
