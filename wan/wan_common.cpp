/*
 * Small shared steps for starting and ending WAN links: routes on an interface, the PPP folder
 * with its links, and launching daemons. The route helpers differ only in destination and mask and
 * hand back the route layer's result, so callers such as wan_done can retry on nonzero. Settings
 * are read afresh at each call and nothing is kept between calls.
 */
#include "wan/wan_common.h"

#include <unistd.h>

#include <cstring>

#include "platform/nvram/nvram.h"
#include "platform/utils/dns_list.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/route.h"
#include "platform/utils/strings.h"
#include "platform/utils/symlink.h"

namespace wan {

namespace {
// A kernel never holds this many default routes on one interface; the bound
// only guards the loop against a route layer that keeps saying "deleted".
constexpr int MAX_DEFAULT_ROUTES = 64;
constexpr size_t PPP_CREDENTIAL_BUF = 80;
}  // namespace

std::string setting_cut(const char *key, size_t size) { return vl_cut(nvram_safe_get(key), size); }

void delete_default_routes(const char *ifname) {
    if (!ifname || !*ifname)
        return;
    // One route goes per pass, and the first nonzero result ends the loop: with two default
    // routes, the third call fails and returns.
    for (int i = 0; i < MAX_DEFAULT_ROUTES; ++i)
        if (route_del(ifname, 0, nullptr, nullptr, nullptr) != 0)
            return;
}

int add_default_route(const char *ifname, const char *gw) {
    return route_add(ifname, 0, ANY_ADDR, gw, ANY_ADDR);
}

int del_default_route(const char *ifname, const char *gw) {
    return route_del(ifname, 0, ANY_ADDR, gw, ANY_ADDR);
}

int add_host_route(const char *ifname, const char *dst, const char *gw) {
    return route_add(ifname, 0, dst, gw, HOST_MASK);
}

int del_host_route(const char *ifname, const char *dst, const char *gw) {
    return route_del(ifname, 0, dst, gw, HOST_MASK);
}

void add_dns_host_routes(const char *ifname, const char *gw) {
    for (const std::string &server : get_dns_list(DNS_LIST_IPV4))
        add_host_route(ifname, server.c_str(), gw);
}

// Asks for the server list again instead of remembering what was added, so it has to run while the
// list still names the servers whose routes should go.
void del_dns_host_routes(const char *ifname, const char *gw) {
    for (const std::string &server : get_dns_list(DNS_LIST_IPV4))
        del_host_route(ifname, server.c_str(), gw);
}

// Root's own folder (event scripts, secrets, link state): nobody else writes there.
void make_ppp_dir() { mkdir_p(PPP_DIR, 0755); }

// The folder comes first, since a link cannot be made in a directory that does not exist.
void link_ppp_event_scripts() {
    make_ppp_dir();
    force_symlink(RC_PROGRAM, "/tmp/ppp/ip-up");
    force_symlink(RC_PROGRAM, "/tmp/ppp/ip-down");
}

void link_connect_errors() {
    make_ppp_dir();
    force_symlink("/dev/null", "/tmp/ppp/connect-errors");
}

std::string ppp_user(const char *key) { return setting_cut(key, PPP_CREDENTIAL_BUF); }
std::string ppp_password(const char *key) { return setting_cut(key, PPP_CREDENTIAL_BUF); }

void launch_background(const std::vector<std::string> &argv) {
    // Holds pointers into argv's strings, not copies, so argv must stay unchanged until the call
    // returns. The closing null marks the end of the argument list.
    std::vector<const char *> args;
    for (const std::string &a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    // Receives the child's process id, which is dropped here; callers needing to stop the daemon
    // must find it another way, such as a pid file.
    pid_t pid = 0;
    _log_evalpid(args.data(), "/dev/null", 0, &pid);
}

void remove_ppp_leftovers() {
    for (const char *path : {"/tmp/ppp/log", "/tmp/ppp/connect-log", "/tmp/ppp/set-pppoepid"})
        remove_file(path);
}

void enable_ip_forward(const char *facility) {
    constexpr const char *IP_FORWARD = "/proc/sys/net/ipv4/ip_forward";
    if (writeproc(IP_FORWARD, "1") != 0)
        log_file_failure(facility, "forwarding not switched on", "write", IP_FORWARD);
}

void wait_seconds(unsigned seconds) { sleep(seconds); }

}  // namespace wan
