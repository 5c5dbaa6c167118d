// httpd: the web interface's server, plain and/or secure, run from "/www".
#include <unistd.h>

#include <string>
#include <vector>

#include "boot/boot.h"
#include "boot/defaults.h"
#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/timezone.h"

namespace {

constexpr const char *LOG_FACILITY = "httpd";
constexpr const char *PID_FILE = "/var/run/httpd.pid";

// "-p PORT" / "-m PORT" when the port setting holds a port number.
void add_port(std::vector<std::string> &argv, const char *option, const char *key) {
    const char *port = nvram_safe_get(key);
    if (!*port) return;
    // A bad port, such as "0" or "70000", drops the option instead of stopping the start, so the
    // server still comes up.
    if (sv_valid_range(port, 1, 65535))
        argv.insert(argv.end(), {option, port});
    else
        vl_loginfo(LOG_FACILITY, "%s is no port number; the default port is used", key);
}

}  // namespace

void start_httpd() {
    // Stopping first makes this a restart, and it also removes the PID file that would otherwise
    // block the launch below.
    stop_httpd();
    update_timezone();
    if (chdir("/www") != 0) vl_loginfo(LOG_FACILITY, "no /www folder");

    // Each switch is resolved once and then drives both its mode flag and its port option, so a
    // port is passed only for a mode that is on.
    const bool plain = on_unless_zero("http_enable"), secure = on_unless_zero("https_enable");
    std::vector<std::string> argv = {"httpd"};
    if (plain) argv.push_back("-n");
    if (secure) argv.push_back("-S");
    if (plain) add_port(argv, "-p", "http_lanport");
    if (secure) add_port(argv, "-m", "https_lanport");
    if ((plain || secure) && !f_exists(PID_FILE)) log_eval_argv(argv);

    // The server has inherited "/www" as its working directory by now; the caller goes back to the
    // root.
    if (chdir("/") != 0) vl_loginfo(LOG_FACILITY, "cannot return to /");
}

void stop_httpd() {
    stop_process("httpd", "daemon");
    remove_file(PID_FILE);
}
