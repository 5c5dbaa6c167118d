// The router's boot in the lab: the settings on "flash", then the rows the
// firmware's init runs, then the WAN events until `wanup` is "1".
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "lab/lab_ipv6.h"
#include "lab/lab_network.h"
#include "lab/lab_plan.h"
#include "platform/utils/zencrypt.h"
#include "tests/harness/sandbox.h"

namespace lab {

// What the boot measured from init_start to wanup = "1".
struct BootFigures {
    double seconds = 0;      // wall time
    double cpu_seconds = 0;  // CPU of every process in the sandbox
    size_t service_processes = 0;  // `service` processes started in that time
};

// Factory defaults come from the defaults data at post_sysinit; these are the
// lab's own settings, committed to the persistent image as on a router that
// was set up before (devinit covers /tmp, where the running store lives).
inline std::string seed_lab_settings(const harness::Sandbox &sb) {
    std::map<std::string, std::string> settings = LAB_SETTINGS;
    settings.insert(LAB_IPV6_SETTINGS.begin(), LAB_IPV6_SETTINGS.end());
    settings["http_username"] = zencrypt(ADMIN_USER);
    settings["http_passwd"] = zencrypt(ADMIN_PASSWORD);
    if (settings["http_passwd"].empty()) return "cannot hash the lab's password";
    sb.seed(settings);
    harness::RunResult r = sb.run({"nvram", "commit"});
    return r.status == 0 ? "" : "nvram commit: " + r.err;
}

// One boot row: `service ROW start`.
inline std::string boot_row(const harness::Sandbox &sb, const std::string &row) {
    harness::RunResult r = sb.run({"service", row, "start"});
    if (r.status == 0) return "";
    return "service " + row + " start: status " + std::to_string(r.status) + "\n" + r.err;
}

// Sum of the CPU ticks of every process in the sandbox's pid namespace (own
// and of reaped children: a daemon reparented to the sandbox's init is
// counted by its own figures, a process that ended by its reaper's).
inline constexpr const char *CPU_TICKS =
    "cpu() { cat /proc/[0-9]*/stat 2>/dev/null |"
    " busybox awk '{ sub(/^.*\\) /, \"\"); s += $12 + $13 + $14 + $15 } END { print s }'; }\n"
    "now() { read up idle < /proc/uptime; echo $up; }\n";

// init_start, then the WAN events (the DHCP client's bound handler and
// wan_done) until wanup is "1". Prints "TICKS0 T0 TICKS1 T1 STATUS".
inline std::string init_start_script() {
    return std::string(CPU_TICKS) +
           "c0=$(cpu); t0=$(now)\n"
           "service init_start start >/lab/run/init_start.out 2>/lab/run/init_start.err\n"
           "i=0\n"
           "while [ \"$(nvram get wanup)\" != 1 ] && [ $i -lt " + std::to_string(static_cast<int>(WAN_UP_TIMEOUT * 20)) + " ]; do\n"
           "    busybox usleep 50000; i=$((i + 1))\n"
           "done\n"
           "t1=$(now); c1=$(cpu)\n"
           "echo \"$c0 $t0 $c1 $t1 $(nvram get wanup)\"\n";
}

inline std::string boot_init_start(const harness::Sandbox &sb, BootFigures &figures) {
    const size_t calls_before = sb.calls("service").size();
    harness::RunResult r = sb.sh(init_start_script());
    figures.service_processes = sb.calls("service").size() - calls_before;
    std::istringstream words(r.out);
    double c0 = 0, t0 = 0, c1 = 0, t1 = 0;
    std::string wanup;
    if (!(words >> c0 >> t0 >> c1 >> t1 >> wanup)) return failed("init_start", r);
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    figures.seconds = t1 - t0;
    figures.cpu_seconds = (c1 - c0) / ticks;
    if (wanup == "1") return "";
    return "the WAN did not come up within " + std::to_string(static_cast<int>(WAN_UP_TIMEOUT)) +
           " s (wanup=" + wanup + ")\nlog:\n" + sb.sh("tail -n 30 " + std::string(harness::LOG_FILE)).out;
}

}  // namespace lab
