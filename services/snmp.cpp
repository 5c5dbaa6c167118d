// SNMP agent: row snmp. snmpd.conf from the system texts and communities,
// then the running agent is told to reread it, or one is started.
#include <string>
#include <string_view>

#include "boot/defaults.h"
#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/defaultconfig.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "services/auxiliary.h"

namespace {

constexpr const char *FACILITY = "snmpd";
constexpr const char *SNMP_DEPS =
    "snmpd_enable snmpd_syslocation snmpd_syscontact snmpd_sysname snmpd_rocommunity snmpd_rwcommunity";
// Where the file is generated; the agent reads the user's own file instead
// when /jffs holds one (getdefaultconfig), which is never overwritten.
constexpr const char *SNMPD_CONF = "/tmp/snmpd.conf";

// The agent runs every "extend", "exec" and "pass" line as root, so a value
// carrying a control character (a line break above all) is left out whole
// rather than cut.
bool one_line_text(std::string_view v) {
    for (unsigned char c : v)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}
// A community is one word: a blank would start the source restriction, a
// leading quote a quoted word that swallows the rest.
bool community_word(std::string_view v) {
    if (v.front() == '"' || v.front() == '\'') return false;
    for (unsigned char c : v)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

struct SnmpLine {
    const char *setting;
    const char *directive;
    bool (*valid)(std::string_view value);
};
constexpr SnmpLine SNMP_LINES[] = {
    {"snmpd_syslocation", "syslocation", one_line_text}, {"snmpd_syscontact", "syscontact", one_line_text},
    {"snmpd_sysname", "sysname", one_line_text},         {"snmpd_rocommunity", "rocommunity", community_word},
    {"snmpd_rwcommunity", "rwcommunity", community_word},
};

std::string snmpd_conf() {
    ConfFile conf{FACILITY, snmpd_line};
    for (const SnmpLine &l : SNMP_LINES) {
        std::string_view value = nvram_safe_get(l.setting);
        if (value.empty()) continue;
        if (l.valid(value))
            conf.line(l.directive, value, l.setting);
        else
            vl_loginfo(FACILITY, "%s is no valid %s value, left out", l.setting, l.directive);
    }
    conf.add("sysservices 9");
    conf.add("pass_persist .1.3.6.1.4.1.2021.255 /etc/wl_snmpd.sh");
    return conf.text;
}

}  // namespace

const char *snmp_deps() { return SNMP_DEPS; }
const char *snmp_proc() { return "snmpd"; }

void start_snmp() {
    // An empty switch is the factory setting (off): no agent on UDP 161 by accident.
    if (!on_unless_zero("snmpd_enable")) {
        stop_snmp();
        return;
    }
    // The communities are the agent's passwords.
    if (write_file_or_log(FACILITY, "not started", SNMPD_CONF, snmpd_conf(), 0600) != 0) return;
    if (reload_process("snmpd") == 0) return;  // logs "config reloaded"
    std::string conf = getdefaultconfig("snmp", "snmpd.conf");
    const char *argv[] = {"snmpd", "-c", conf.c_str(), nullptr};
    _log_evalpid(argv, nullptr, 0, nullptr);
}

void stop_snmp() {
    stop_process("snmpd", "daemon");
    nvram_delstates(SNMP_DEPS);
}
