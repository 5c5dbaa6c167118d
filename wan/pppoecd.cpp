// The stand-alone PPPoE client pppoecd (connections 0 and 1), restarted by
// its disconnect event.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/ifparams.h"
#include "platform/utils/log.h"
#include "platform/utils/netif.h"
#include "platform/utils/netprobe.h"
#include "platform/utils/strings.h"
#include "platform/utils/symlink.h"
#include "platform/utils/wanface.h"
#include "wan/pppoecd.h"
#include "wan/wan.h"
#include "wan/wan_common.h"
#include "wan/wan_demand.h"

namespace wan {

namespace {

// "KEY" for connection 0, "KEY_1" for connection 1.
std::string conn_key(const char *key, int n) { return n == 0 ? key : std::string(key) + "_1"; }
const char *conn_get(const char *key, int n) { return nvram_safe_get(conn_key(key, n).c_str()); }

// Builds the command line for one connection. User name, demand flag, service and access
// concentrator have a key per connection, while the idle time, redial period, MTU and static
// address are shared by both.
std::vector<std::string> pppoecd_argv(int n, const std::string &ifname, const std::string &password) {
    // Minutes become seconds, so 5 gives "300"; without demand dialling the idle time is "0".
    std::string idle = nvram_match(conn_key("ppp_demand", n).c_str(), "1")
                           ? std::to_string(nvram_geti("ppp_idletime") * 60)
                           : "0";
    // The period is turned into a count of 5-second steps, less one, in whole numbers: 30 gives 30
    // / 5 - 1 = 5, and so does 33.
    std::string redial = std::to_string(nvram_geti("ppp_redialperiod") / 5 - 1);
    const char *mtu = nvram_safe_get("wan_mtu");
    std::vector<std::string> argv = {"pppoecd", ifname, "-u", ppp_user(conn_key("ppp_username", n).c_str()),
                                     "-p", password, "-r", mtu, "-t", mtu, "-i", idle, "-I", "10", "-T", "20",
                                     "-P", std::to_string(n), "-N", redial, "-C", "disconnected_pppoe"};
    if (n == 0)
        argv.push_back("-R");
    if (const char *service = conn_get("ppp_service", n); *service)
        argv.insert(argv.end(), {"-s", service});
    if (const char *ac = conn_get("ppp_ac", n); *ac)
        argv.insert(argv.end(), {"-a", ac});
    if (nvram_match("ppp_static", "1"))
        argv.insert(argv.end(), {"-L", nvram_safe_get("ppp_static_ip")});
    argv.push_back("-k");
    return argv;
}

// pppoecd takes its password only on the command line; it never goes into a
// log line.
void launch_without_logging_secret(const std::vector<std::string> &argv) {
    std::string shown;
    // The word after "-p" is masked in the log text; argv itself keeps the real password.
    for (size_t i = 0; i < argv.size(); ++i)
        strspcattach(shown, i > 0 && argv[i - 1] == "-p" ? "********" : argv[i]);
    vl_loginfo("exec", "%s", shown.c_str());
    // The pointers refer to the strings in argv, which must therefore stay unchanged until the
    // launch. The list ends in a null pointer, as exec expects.
    std::vector<const char *> args;
    for (const std::string &a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    pid_t pid = 0;
    _evalpid(args.data(), "/dev/null", 0, &pid);
}

// Completes the WAN before any dialling, using the addresses read from the demand interface, so
// that LAN traffic has a route that can trigger the dial.
void complete_on_demand(int n) {
    if (!raw_inet_socket_available())
        return;
    std::string ifname = nvram_safe_get(vl_sprintf("pppoe_ifname%d", n).c_str());
    // start_pppoecd empties this key before the launch, so a name found here was stored since;
    // otherwise ppp0 or ppp1 is assumed.
    if (ifname.empty())
        ifname = vl_sprintf("ppp%d", n);
    bring_up_demand_interface(ifname.c_str());
    nvram_set(conn_key("wan_ipaddr", n).c_str(), read_demand_address(ifname.c_str(), get_ifaddr4).c_str());
    nvram_set(conn_key("wan_netmask", n).c_str(), HOST_MASK);
    nvram_set(conn_key("wan_gateway", n).c_str(), read_demand_address(ifname.c_str(), get_ifpeer4).c_str());
    wan_done(ifname.c_str());
    // A start requested through action_service dials at once instead of waiting for traffic; the
    // key is then unset so the request is served once.
    if (nvram_match("action_service", "start_pppoe") || nvram_match("action_service", "start_pppoe_1")) {
        wait_seconds(3);
        start_force_to_dial();
        nvram_unset("action_service");
    }
}

}  // namespace

void start_pppoecd(int n) {
    // conn_key maps any nonzero number to the "_1" keys, so without this check 2 would start with
    // connection 1's settings.
    if (n != 0 && n != 1)
        return;
    std::string ifname = get_wan_carrier();
    nvram_set(vl_sprintf("pppoe_ifname%d", n).c_str(), "");
    std::string password = ppp_password(conn_key("ppp_passwd", n).c_str());
    std::vector<std::string> argv = pppoecd_argv(n, ifname, password);
    make_ppp_dir();
    // The event links must exist before the client starts, since it may call them as soon as the
    // link changes.
    for (const char *link : {"/tmp/ppp/ip-up", "/tmp/ppp/ip-down", "/tmp/ppp/set-pppoepid"})
        force_symlink(RC_PROGRAM, link);
    for (const char *path : {"/tmp/ppp/log", "/tmp/ppp/options.pppoe", "/tmp/ppp/connect-errors"})
        remove_file(path);
    start_pppmodules();
    launch_without_logging_secret(argv);
    if (nvram_match(conn_key("ppp_demand", n).c_str(), "1"))
        complete_on_demand(n);
}

}  // namespace wan
