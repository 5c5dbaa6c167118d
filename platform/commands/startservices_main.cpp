// startservices: the base services the boot needs once the LAN is up, started
// one after another (each waited for): name service first, then the packet
// filter, the remote shells and the scheduler. stopservices ends them.
#include "platform/commands/service_call.h"

namespace {
constexpr const char *BOOT_SERVICES[] = {"dnsmasq", "firewall", "sshd", "telnetd", "cron"};
}

int main(int argc, char **argv) {
    if (argc != 1) return service_call::usage("startservices");
    return service_call::run_rows(argv[0], BOOT_SERVICES, "start");
}
