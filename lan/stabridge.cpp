// Row stabridge: the relay daemon that joins a client-bridge ("wet") radio
// to its LAN bridge at layer 3.
#include <sys/types.h>

#include <string>
#include <vector>

#include "core/daemon_control.h"
#include "lan/lan.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/bridge_config.h"
#include "platform/utils/exec.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/wifi_roles.h"

namespace {

// Runs relayd between the client-bridge radio that getWET names and the bridge this radio belongs
// to. start_stabridge collects the settings from nvram, checks them, builds the argument list and
// passes it to launch, which starts the daemon directly or, for debugging, through a shell pipe to
// the logger. Without such a radio nothing is started.
std::string wet_setting(const std::string &wet, const char *suffix) {
    return nvram_safe_get((wet + suffix).c_str());
}

void launch(std::vector<std::string> argv, bool debug) {
    if (debug) {
        // Debug output goes to the system log: the pipe is fixed shell text,
        // every value is a positional parameter.
        argv.emplace_back("-dd");
        // The shell takes the first word after the script, "relayd", as $0 and the rest as $@. The
        // trailing & puts the pipe in the background, so eval_argv does not wait for the daemon to
        // end.
        argv.insert(argv.begin(), {"sh", "-c", "\"$0\" \"$@\" 2>&1 | /usr/bin/logger &"});
        eval_argv(argv);
        return;
    }
    // These pointers refer to the strings in argv, which must stay unchanged until the call is
    // made; the null ends the list.
    std::vector<const char *> args;
    for (const std::string &a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    pid_t pid;
    _evalpid(args.data(), nullptr, 0, &pid);
}

}  // namespace

void start_stabridge() {
    std::string wet = getWET();
    if (wet.empty())
        return;
    bool debug = wet_setting(wet, "_relayd_debug") == "1";
    std::string bridge = getBridge(wet.c_str());
    std::string lan_ip = nvram_safe_get("lan_ipaddr");
    // Only "0" selects the manual gateway. With any other value, or none, gw stays empty, is not
    // checked and no -G is passed.
    bool manual_gw = wet_setting(wet, "_relayd_gw_auto") == "0";
    std::string gw = manual_gw ? wet_setting(wet, "_relayd_gw_ipaddr") : "";
    if (!valid_ifname(bridge) || !sv_valid_ipaddr(lan_ip) || (manual_gw && !sv_valid_ipaddr(gw))) {
        vl_loginfo("relayd", "not started: bridge \"%s\", LAN address \"%s\", gateway \"%s\"", bridge.c_str(),
                   lan_ip.c_str(), gw.c_str());
        return;
    }
    std::vector<std::string> argv = {"relayd", "-I", bridge, "-I", wet};
    if (manual_gw) {
        argv.emplace_back("-G");
        argv.push_back(gw);
    }
    for (const std::string &a : {std::string("-L"), lan_ip, std::string("-D"), std::string("-B")}) argv.push_back(a);
    launch(argv, debug);
}

void stop_stabridge() { stop_process("relayd", "Client Bridge Relay Daemon"); }
