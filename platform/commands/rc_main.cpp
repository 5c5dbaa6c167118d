// rc: the event-script entry. Outside daemons run their event scripts through
// links to /sbin/rc named after the script ("/tmp/ppp/ip-up", "/tmp/dhcpc",
// "/sbin/dhcp6c-state", ...); rc replaces itself by
//
//   service ROW main ARGS...
//
// with the daemon's arguments and environment unchanged. Called by its own
// name, "rc NAME ARGS..." does the same for the script name NAME.
//
// Some daemons run their scripts with an environment of their own values
// only (the DHCPv6 client passes REASON and the new_* values, no PATH); rc
// then gives the firmware's search path, so that `service` and what it runs
// are found.
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/commands/service_call.h"

namespace {

struct EventScript {
    const char *script;  // name the daemon runs
    const char *row;     // service row whose main routine handles it
};

constexpr EventScript EVENT_SCRIPTS[] = {
    {"ip-up", "ipup"},                            // pppd: link up
    {"ip-down", "ipdown"},                        // pppd: link down
    {"disconnected_pppoe", "disconnected_pppoe"}, // pppoecd: connection lost
    {"hb_connect", "hb_connect"},                 // heartbeat login daemon: logged in
    {"hb_disconnect", "hb_disconnect"},           // heartbeat login daemon: logged out
    {"dhcpc", "dhcpc"},                           // WAN DHCP client
    {"dhcpc_tv", "dhcpc_tv"},                     // IPTV DHCP client
    {"dhcp6c-state", "dhcp6c_state"},             // DHCPv6 client state script
    {"addpppoeconnected", "addpppoeconnected"},   // PPPoE server: client connected
    {"delpppoeconnected", "delpppoeconnected"},   // PPPoE server: client gone
    {"addpppoetime", "addpppoetime"},             // PPPoE server: connection totals
    {"ddns_success", "ddns_success"},             // dynamic DNS daemon: update done
    {"checkwanip", "checkwanip"},                 // dynamic DNS daemon: address to publish
    {"supplicant", "supplicant"},                 // station supplicant set-up
};

constexpr const char *FIRMWARE_PATH = "/sbin:/bin:/usr/sbin:/usr/bin";

const char *row_of(std::string_view script) {
    for (const EventScript &e : EVENT_SCRIPTS) {
        if (script == e.script) return e.row;
    }
    return nullptr;
}

std::string_view base_name(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string_view self = base_name(argv[0]);
    int first_arg = 1;
    std::string_view script = self;
    if (self == "rc") {
        if (argc < 2) return service_call::usage("rc EVENT-SCRIPT [ARGS...]");
        script = argv[1];
        first_arg = 2;
    }

    const char *row = row_of(script);
    if (!row) {
        fprintf(stderr, "rc: unknown event script \"%.*s\"\n", static_cast<int>(script.size()),
                script.data());
        return service_call::EXIT_USAGE;
    }
    setenv("PATH", FIRMWARE_PATH, 0);
    std::vector<const char *> args = {row, "main"};
    args.insert(args.end(), argv + first_arg, argv + argc);
    return service_call::exec_service("rc", args);
}
