// startservices: the base services the boot needs once the LAN is up, started
// one after another (each waited for): the watchdog feeder first (the boot
// armed the hardware watchdog, which reboots a router nobody feeds), then the
// name service, the packet filter, the remote shells, the scheduler, and the
// two supervisors that watch what runs. stopservices ends them.
#include "platform/commands/service_call.h"

namespace {
constexpr const char *BOOT_SERVICES[] = {"watchdog", "dnsmasq", "firewall", "sshd", "telnetd",
                                         "cron", "process_monitor", "notifier"};
}

int main(int argc, char **argv) {
    if (argc != 1) return service_call::usage("startservices");
    return service_call::run_rows(argv[0], BOOT_SERVICES, "start");
}
