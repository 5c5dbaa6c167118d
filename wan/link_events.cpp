// Event handlers of the other link daemons: pppoecd's disconnect, and the
// heartbeat login daemon's login and logout.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/dns_list.h"
#include "platform/utils/exec.h"
#include "platform/utils/file_append.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/pidfile.h"
#include "platform/utils/strings.h"
#include "platform/utils/wanface.h"
#include "services/dns.h"
#include "wan/event_lock.h"
#include "wan/pppoecd.h"
#include "wan/wan.h"
#include "wan/wan_common.h"

namespace {

// Indexed by the link number, which disconnected_pppoe_main limits to 0 and 1.
constexpr const char *LINK_FILES[] = {"/tmp/ppp/link", "/tmp/ppp/link_1"};

// The login server may reach the router's login port on the WAN address.
void accept_login_server(const char *port, const char *server) {
    std::string wanface = safe_get_wan_face();
    const char *wan_ip = nvram_safe_get("wan_ipaddr");
    if (!sv_valid_range(port ? port : "", 1, 65535) || !server || !sv_valid_ipaddr(server) ||
        !sv_valid_ipaddr(wan_ip) || !valid_ifname(wanface)) {
        vl_loginfo("heartbeat", "login server, port or WAN address is not valid, no firewall rule");
        return;
    }
    // Inserted at the head of INPUT, so it is matched before the rules already there.
    eval_va("iptables", "-I", "INPUT", "-i", wanface, "-p", "udp", "-s", server, "-d", wan_ip, "--dport", port,
            "-j", "ACCEPT");
}

}  // namespace

// Replaces the daemon of a dial-on-demand link after a disconnect. A missing argument, or text
// that is no number, counts as link 0; numbers other than 0 and 1 are ignored.
int disconnected_pppoe_main(int argc, char **argv) {
    int n = argc > 1 && argv[1] ? atoi(argv[1]) : 0;
    if (n != 0 && n != 1)
        return 0;
    const char *demand_key = n == 0 ? "ppp_demand" : "ppp_demand_1";
    // Lives until the function returns, so the test of the settings and the restart fall within
    // the same turn.
    wan::WanEventTurn turn;
    if (!nvram_match(demand_key, "1") || !nvram_match("action_service", ""))
        return 0;
    // The pid setting is only trusted for a process that is pppoecd.
    const char *pid = nvram_safe_get(vl_sprintf("pppoe_pid%d", n).c_str());
    // The range starts at 1 because kill() takes 0 and negative numbers as process groups.
    if (sv_valid_range(pid, 1, 0x7fffffff))
        signal_pid_named(atoi(pid), "pppoecd", SIGTERM);
    // The old link's file, interface name and DNS servers are cleared before the new pppoecd
    // starts, so nothing it records is wiped afterwards.
    remove_file(LINK_FILES[n]);
    nvram_unset(vl_sprintf("pppoe_ifname%d", n).c_str());
    nvram_set(n == 0 ? "wan_get_dns" : "wan_get_dns_1", "");
    wan::start_pppoecd(n);
    dns_to_resolv();
    restart_dnsmasq();
    return 0;
}

// The arguments are the login port, the link name and the server, in that order. The result is 1
// after a completed login, or the error number when the link file cannot be written; in that case
// wan_done() is not reached.
int hb_connect_main(int argc, char **argv) {
    wan::WanEventTurn turn;
    vl_loginfo("heartbeat", "The user has been logged in successfully");
    wan::make_ppp_dir();
    std::string line = first_line_of(argc > 2 && argv[2] ? argv[2] : "", "heartbeat", "the link name");
    if (int err = append_to_file(wan::PPP_LINK_FILE, line); err != 0) {
        errno = err;
        log_file_failure("heartbeat", "WAN not completed", "append to", wan::PPP_LINK_FILE);
        return err;
    }
    wan_done(safe_get_wan_face().c_str());
    accept_login_server(argc > 1 ? argv[1] : nullptr, argc > 3 ? argv[3] : nullptr);
    return 1;
}

int hb_disconnect_main(int argc, char **argv) {
    wan::WanEventTurn turn;
    vl_loginfo("heartbeat", "The user has been logged out");
    // Only the argument "1" leaves the WAN running; without an argument it is stopped. The link
    // file is removed in both cases, and after stop_wan(), which therefore still finds it.
    if (!(argc > 1 && argv[1] && !strcmp(argv[1], "1")))
        stop_wan();
    remove_file(wan::PPP_LINK_FILE);
    return 0;
}
