// FTP file sharing: row ftpsrv. The user file and configuration of the FTP
// server from the file-sharing users and shares, each user's home with the
// share folders bound into it, then the running server rereads its files or
// one is started. The stop unbinds the folders again.
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/mounts.h"
#include "platform/utils/umount.h"
#include "services/sharing_ftp.h"
#include "services/storage.h"

namespace {

constexpr const char *FTP_DEPS =
    "proftpd_acctserverport proftpd_authserverip proftpd_enable proftpd_anon_subdir "
    "proftpd_authserverport proftpd_anon proftpd_port proftpd_anon_dir proftpd_rad "
    "proftpd_wan proftpd_sharedkey samba3_users samba3_shares";
// The server reaches a user's home acting as that user, so its top folder
// may be passed through (not listed); the files stay in root's own folders.
constexpr const char *FTP_TOP_DIR = "/tmp/proftpd";
constexpr const char *FTP_PRIVATE_DIRS[] = {"/tmp/proftpd/etc", "/tmp/proftpd/var"};
constexpr const char *PASSWD_FILE = "/tmp/proftpd/etc/passwd";
constexpr const char *CONF_FILE = "/tmp/proftpd/etc/proftpd.conf";
constexpr const char *SCOREBOARD_FILE = "/tmp/proftpd/etc/proftpd.scoreboard";

// Every share folder bound below the users' homes, deepest first: a bind
// inside another one comes off before its parent.
void unbind_share_folders() {
    for (const std::string &point : mount_points_below(FTP_USERS_DIR))
        if (umount_fs(point.c_str(), 0) != 0)
            vl_loginfo(FTP_FACILITY, "cannot unmount %s: %s", point.c_str(), strerror(errno));
}

void bind_share(const FtpShare &share) {
    // Users act as the shared FTP account: a read-write folder is given to its group.
    if (share.writable && grant_folder_to_group(share.folder.c_str(), FTP_SHARE_GID) != 0)
        vl_loginfo(FTP_FACILITY, "share %s: folder not given to the FTP users' group %u (%s), writes there fail",
                   share.label.c_str(), static_cast<unsigned>(FTP_SHARE_GID), strerror(errno));
    for (const std::string &user : share.users) {
        const std::string target = std::string(FTP_USERS_DIR) + "/" + user + "/" + share.label;
        if (mkdir_p(target.c_str(), 0755) != 0 || bind_mount(share.folder.c_str(), target.c_str()) != 0)
            vl_loginfo(FTP_FACILITY, "share %s: cannot bind it for %s: %s", share.label.c_str(), user.c_str(),
                       strerror(errno));
    }
}

// Files first, folders second: nothing is bound for a start that cannot run.
bool write_ftp_files(const FtpPlan &plan) {
    const std::optional<std::string> passwd = ftp_passwd_text(plan);
    if (!passwd) return false;
    if (write_file_or_log(FTP_FACILITY, "not started", PASSWD_FILE, *passwd, 0600) != 0) return false;
    set_file_mode(PASSWD_FILE, 0660);
    // 0600: the RADIUS shared key may stand in it.
    return write_file_or_log(FTP_FACILITY, "not started", CONF_FILE, proftpd_conf_text(plan), 0600) == 0;
}

}  // namespace

const char *ftpsrv_deps() { return FTP_DEPS; }
const char *ftpsrv_proc() { return "proftpd"; }

void start_ftpsrv() {
    if (!nvram_matchi("proftpd_enable", 1)) {
        stop_ftpsrv();
        return;
    }
    mkdir_p(FTP_TOP_DIR, 0711);
    set_file_mode(FTP_TOP_DIR, 0711);  // an existing folder keeps its mode otherwise
    for (const char *dir : FTP_PRIVATE_DIRS) mkdir_p(dir, 0700);
    const std::optional<FtpPlan> plan = ftp_plan();
    if (!plan || !write_ftp_files(*plan)) {
        stop_ftpsrv();  // a server left running would go on serving the old files
        return;
    }
    unbind_share_folders();  // a restart binds each folder once, not once more
    for (const FtpAccount &a : plan->accounts) mkdir_p((std::string(FTP_USERS_DIR) + "/" + a.name).c_str(), 0755);
    for (const FtpShare &s : plan->shares) bind_share(s);

    if (reload_process("proftpd") != 0) {
        eval_va("proftpd", "-c", CONF_FILE);
        vl_loginfo(FTP_FACILITY, "server successfully started");
    }
    nvram_set("usb_reason", "proftp_start");
    eval_va("service", "run_rc_usb", "start");
}

void restart_ftpsrv() { start_ftpsrv(); }

void stop_ftpsrv() {
    for (const char *file : {PASSWD_FILE, CONF_FILE, SCOREBOARD_FILE}) remove_file(file);
    stop_process("proftpd", "FTP Server");
    unbind_share_folders();
    nvram_delstates(FTP_DEPS);
}
