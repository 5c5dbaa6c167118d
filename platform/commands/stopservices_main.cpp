// stopservices: stops the base services that startservices started, one
// after another (each waited for): scheduler and remote shells first, the
// name service and last the packet filter.
#include "platform/commands/service_call.h"

namespace {
constexpr const char *BOOT_SERVICES[] = {"cron", "telnetd", "sshd", "dnsmasq", "firewall"};
}

int main(int argc, char **argv) {
    if (argc != 1) return service_call::usage("stopservices");
    return service_call::run_rows(argv[0], BOOT_SERVICES, "stop");
}
