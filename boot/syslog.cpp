// syslog: the system logger (syslogd) and the kernel logger (klogd), logging
// in memory or, when asked, to "/jffs/log/messages" on flash, and to a remote
// log host when one is set.
#include <string>
#include <vector>

#include "boot/boot.h"
#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/jffs.h"
#include "platform/utils/log.h"
#include "platform/utils/syslog_host.h"
#include "platform/utils/timezone.h"

namespace {

constexpr const char *LOG_FACILITY = "syslog";
constexpr const char *FLASH_LOG_DIR = "/jffs/log";
constexpr const char *FLASH_LOG = "/jffs/log/messages";

// Rotates the flash log and starts an empty one; true when it was created.
// Only a file system mounted on /jffs is flash for logs: the bare folder
// lies on the root file system, which must not fill up with log lines.
bool prepare_flash_log() {
    if (!jffs_mounted()) {
        vl_loginfo(LOG_FACILITY, "%s is not mounted: logging to memory instead of %s", JFFS_DIR, FLASH_LOG);
        return false;
    }
    mkdir_p(FLASH_LOG_DIR, 0700);
    eval_va("cp", "-f", "/jffs/log/messages.old", "/jffs/log/messages.old.old");
    eval_va("cp", "-f", FLASH_LOG, "/jffs/log/messages.old");
    return write_file_or_log(LOG_FACILITY, "no log on flash", FLASH_LOG, "", 0600) == 0;
}

// "-R HOST[:PORT]" when `syslogd_rem_ip` names a log host.
std::vector<std::string> remote_option() {
    const char *host = nvram_safe_get("syslogd_rem_ip");
    if (!*host) return {};
    if (valid_syslog_host(host)) return {"-R", host};
    vl_loginfo(LOG_FACILITY, "syslogd_rem_ip is no host address; logging locally only");
    return {};
}

}  // namespace

const char *syslog_deps() { return "syslogd_enable syslogd_rem_ip klogd_enable"; }
const char *syslog_proc() { return "syslogd"; }

void start_syslog() {
    stop_syslog();
    if (nvram_matchi("syslogd_enable", 0)) return;
    update_timezone();

    std::vector<std::string> argv = {"syslogd", "-Z"};
    const bool to_flash =
        nvram_matchi("syslogd_jffs2", 1) && !nvram_matchi("flash_active", 1) && prepare_flash_log();
    if (to_flash) argv.insert(argv.end(), {"-b", "5"});
    argv.push_back("-L");
    const std::vector<std::string> remote = remote_option();
    argv.insert(argv.end(), remote.begin(), remote.end());
    if (to_flash) argv.insert(argv.end(), {"-O", FLASH_LOG});
    log_eval_argv(argv);

    if (!nvram_matchi("klogd_enable", 0)) log_eval_va("klogd");
}

void stop_syslog() {
    stop_process("klogd", "kernel log daemon");
    stop_process("syslogd", "syslog daemon");
    nvram_delstates(syslog_deps());
}
