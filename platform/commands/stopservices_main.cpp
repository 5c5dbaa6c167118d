// stopservices: stops the base services that startservices started, one
// after another (each waited for): the supervisors, the scheduler and remote
// shells first, the name service, the packet filter, and last the watchdog
// feeder, so the router is watched until everything else is down.
#include "platform/commands/service_call.h"

namespace {
constexpr const char *BOOT_SERVICES[] = {"notifier", "process_monitor", "cron", "telnetd",
                                         "sshd", "dnsmasq", "firewall", "watchdog"};
}

int main(int argc, char **argv) {
    if (argc != 1) return service_call::usage("stopservices");
    return service_call::run_rows(argv[0], BOOT_SERVICES, "stop");
}
