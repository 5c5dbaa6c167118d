// The heartbeat login (bpalogin) of a cable provider's DHCP-based WAN.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/utils/wan_types.h"
#include "wan/wan.h"
#include "wan/wan_common.h"

namespace wan {

namespace {

constexpr const char *BPALOGIN_CONF = "/tmp/bpalogin.conf";
constexpr const char *HB_SUCCESS = "/tmp/hb_connect_success";
constexpr size_t SERVER_BUF = 20, DOMAIN_BUF = 80, NAME_BUF = 254;
constexpr int DEBUG_WAN = 4;

// The provider's login-service domains: provider data, kept in a setting
// (blank-separated) instead of the program.
bool provider_domain(const std::string &domain) {
    // The empty domain is ruled out before the search in the setting, so a lease without a domain
    // never counts as the provider's.
    return !domain.empty() && strhas(nvram_safe_get("hb_server_domains"), domain);
}

// domain is filled only when server is a short name that needs it; with an address it stays empty.
struct LoginServer {
    std::string server, domain;
};

LoginServer choose_login_server() {
    std::string ip = nvram_safe_get("hb_server_ip");
    std::string domain = nvram_safe_get("wan_get_domain");
    if (!ip.empty() && ip != ANY_ADDR)
        return {vl_cut(ip, SERVER_BUF), ""};
    // The domain is also checked as a host name because it goes into both the configuration file
    // and hb_server_name.
    if (provider_domain(domain) && valid_hostname(domain))
        return {"sm-server", vl_cut(domain, DOMAIN_BUF)};
    vl_loginfo("heartbeat", "Can't find HB server from domain! Use gateway.");
    return {vl_cut(nvram_safe_get("wan_gateway"), SERVER_BUF), ""};
}

constexpr const char *BPALOGIN_TAIL[] = {
    "localport 5050",           "logging syslog",           "debuglevel 2",
    "minheartbeatinterval 60",  "maxheartbeatinterval 420", "connectedprog hb_connect",
    "disconnectedprog hb_disconnect",
};

// Returns false when the file cannot be written, and start_heartbeat then launches nothing.
bool write_bpalogin_conf(const LoginServer &s) {
    ConfFile conf{"heartbeat", bpalogin_line};
    conf.line("username", nvram_safe_get("ppp_username"), "ppp_username");
    conf.line("password", nvram_safe_get("ppp_passwd"), "ppp_passwd");
    conf.line("authserver", s.server, "server");
    // The line is left out for a server given by address, which has no domain.
    if (!s.domain.empty())
        conf.line("authdomain", s.domain, "the provider domain");
    for (const char *line : BPALOGIN_TAIL) conf.add(line);
    // Mode 0600, because the file holds the user's password.
    if (write_file_atomic(BPALOGIN_CONF, conf.text, 0600) == 0)
        return true;
    // Logging may change errno, so the value is saved and put back for perror.
    int err = errno;
    vl_loginfo("heartbeat", "Can't write %s: %s", BPALOGIN_CONF, strerror(err));
    errno = err;
    perror(BPALOGIN_CONF);
    return false;
}

}  // namespace

}  // namespace wan

// mode is 0 for the start that follows a lease and 1 for a redial. For other WAN types the call
// does nothing.
void start_heartbeat(int mode) {
    using namespace wan;
    if (wan_type().id != WanProto::HEARTBEAT)
        return;
    vl_debug(DEBUG_WAN, "hb_server_ip[%s] wan_get_domain[%s]", nvram_safe_get("hb_server_ip"),
             nvram_safe_get("wan_get_domain"));
    LoginServer s = choose_login_server();
    std::string name = vl_cut(s.server + (s.domain.empty() ? "" : ".") + s.domain, NAME_BUF);
    nvram_set("hb_server_name", name.c_str());
    vl_loginfo("heartbeat", "Connecting to HB server [%s]", name.c_str());
    if (!write_bpalogin_conf(s))
        return;
    make_ppp_dir();
    if (f_exists(HB_SUCCESS))
        launch_background({"bpalogin", "-c", BPALOGIN_CONF, "-t"});
    else
        launch_background({"bpalogin", "-c", BPALOGIN_CONF});
    // Only the boot start sets up redialling. A redial comes through here with mode 1 and must not
    // start another one; with ppp_demand at "1" none is started at all.
    if (mode == 0 && !nvram_match("ppp_demand", "1"))
        start_redial();
}

// continue_heartbeat in the lease handler calls this once routes and DNS are in place.
void start_heartbeat_boot() { start_heartbeat(0); }
void start_heartbeat_redial() { start_heartbeat(1); }

// Has no check of the WAN type, unlike the start, so the login can still be stopped after the type
// was changed. The link file goes only after the process was told to stop.
void stop_heartbeat() {
    stop_process("bpalogin", "bpalogin");
    remove_file(wan::PPP_LINK_FILE);
}

void stop_heartbeat_boot() { stop_heartbeat(); }
void stop_heartbeat_redial() { stop_heartbeat(); }
