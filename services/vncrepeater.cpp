// VNC repeater: row vncrepeater. Two WAN accept rules (viewers on 5900,
// servers on 5500), the fixed "/tmp/vncrepeater.ini", and the firmware's own
// daemon, which runs as "repeater".
#include <sys/types.h>

#include <string>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/wanface.h"
#include "services/auxiliary.h"

namespace {

constexpr const char *FACILITY = "vncrepeater";
constexpr const char *INI_FILE = "/tmp/vncrepeater.ini";
// The WAN face the accept rules were added on: the stop removes exactly those,
// whatever the WAN is by then.
constexpr const char *RULES_FACE_FILE = "/tmp/vncrepeater.ruleface";
constexpr const char *PORTS[] = {"5900", "5500"};

constexpr const char *INI_TEXT =
    "[general]\n"
    "viewerport=5900\n"
    "serverport=5500\n"
    "ownipaddress=0.0.0.0\n"
    "maxsessions=100\n"
    "runasuser=root\n"
    "allowedmodes=3\n"
    "logginglevel=1\n"
    "[mode1]\n"
    "allowedmode1serverport=0\n"
    "requirelistedserver=0\n"
    "srvListAllow0=0.0.0.0\n"
    "[mode2]\n"
    "requirelistedid=0\n"
    "[eventinterface]\n"
    "useeventinterface=false\n";

void accept_rules(const char *action, const std::string &face) {
    for (const char *port : PORTS)
        eval_va("iptables", action, "INPUT", "-p", "tcp", "-i", face, "--dport", port, "-j", "ACCEPT");
}

}  // namespace

const char *vncrepeater_deps() { return "vncr_enable"; }
const char *vncrepeater_proc() { return "repeater"; }

void start_vncrepeater() {
    stop_vncrepeater();
    if (!nvram_matchi("vncr_enable", 1)) return;
    std::string face = safe_get_wan_face();
    if (!valid_ifname(face)) {
        vl_loginfo(FACILITY, "WAN interface name is no interface name, not started");
        return;
    }
    // Recorded first: a rule in place is always one the next stop removes.
    if (write_file_or_log(FACILITY, "not started", RULES_FACE_FILE, face, 0600) != 0) return;
    accept_rules("-I", face);
    if (write_file_or_log(FACILITY, "not started", INI_FILE, INI_TEXT) != 0) return;
    const char *argv[] = {"repeater", INI_FILE, nullptr};
    pid_t pid;
    if (_log_evalpid(argv, nullptr, 0, &pid) == 0) vl_loginfo(FACILITY, "daemon successfully started");
}

void stop_vncrepeater() {
    std::string face = read_file(RULES_FACE_FILE).value_or("");
    if (valid_ifname(face)) accept_rules("-D", face);
    remove_file(RULES_FACE_FILE);
    stop_process("repeater", "daemon");
    nvram_delstates("vncr_enable");
}
