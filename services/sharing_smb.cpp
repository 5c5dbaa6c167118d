// SMB file sharing: row samba3. The sharing users become system accounts and
// SMB passwords, the shares sections of "/tmp/smb.conf"; then the running
// daemons are told to reread it, or they are started.
#include <string>
#include <vector>

#include "boot/boot.h"
#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/defaultconfig.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/process.h"
#include "platform/utils/share_records.h"
#include "platform/utils/timezone.h"
#include "services/sharing_smb_conf.h"
#include "services/storage.h"

namespace {

constexpr const char *FACILITY = "samba3";
constexpr const char *SMB_CONF = "/tmp/smb.conf";
constexpr const char *SMBPASSWD_FILE = "/var/samba/smbpasswd";
constexpr const char *STATE_DIRS[] = {"/var/samba", "/var/run", "/var/run/samba", "/var/cache", "/var/cache/samba"};
constexpr const char *DAEMONS[] = {"smbd", "nmbd"};
constexpr unsigned FIRST_UID = 1000;
constexpr const char *GUEST = "nobody";  // the account start_mkfiles writes
// The guest account's SMB password; empty (the factory value) for none.
constexpr const char *GUEST_PASSWORD_SETTING = "samba3_guest_passwd";

// smbpasswd reads a password as one line of its standard input.
bool one_line(const std::string &password) { return password.find_first_of("\r\n") == std::string::npos; }

// The enabled SMB users that can have an account, in list order: a name the
// account file can hold, not given twice, and a password the tool can read.
std::vector<samba3user> smb_users() {
    std::vector<samba3user> accepted;
    for (const samba3user &u : getsamba3users()) {
        if (!share_user_enabled(u, SHARE_USER_SMB)) continue;
        bool twice = false;
        for (const samba3user &a : accepted) twice = twice || a.username == u.username;
        if (!share_user_name_valid(u.username) || twice)
            vl_loginfo(FACILITY, "an SMB user name is no valid account name or given twice, user left out");
        else if (!one_line(u.password))
            vl_loginfo(FACILITY, "SMB user %s: password holds a line break, user left out", u.username.c_str());
        else
            accepted.push_back(u);
    }
    return accepted;
}

// The users' "/etc/passwd" lines, uids counted from FIRST_UID.
std::string account_lines(const std::vector<samba3user> &users) {
    std::string lines;
    unsigned uid = FIRST_UID;
    for (const samba3user &u : users)
        lines += u.username + ":*:" + std::to_string(uid++) + ":1000:" + u.username + ":/var:/bin/false\n";
    return lines;
}

// Adds or updates the SMB password of an account; the password goes to the
// tool's standard input, twice (new and repeated), never into its arguments.
void set_smb_password(const std::string &conf, const std::string &name, const std::string &password) {
    const std::string input = password + "\n" + password + "\n";
    if (eval_argv_input({"smbpasswd", "-c", conf, "-s", "-a", name}, input, ">/dev/null") != 0)
        vl_loginfo(FACILITY, "SMB password of %s not set", name.c_str());
}

void set_txworkq(bool on) {
    if (nvram_matchi("txworkq", 1) == on) return;
    if (on)
        nvram_seti("txworkq", 1);
    else
        nvram_unset("txworkq");
    nvram_async_commit();
}

void start_daemon(const char *name, const std::string &conf) {
    if (reload_process(name) == 0) return;
    const char *argv[] = {name, "-D", "-s", conf.c_str(), nullptr};
    _log_evalpid(argv, nullptr, 0, nullptr);
    if (pidof(name) <= 0) _log_evalpid(argv, nullptr, 0, nullptr);
}

}  // namespace

void start_samba3() {
    if (!nvram_matchi("samba3_enable", 1)) {
        set_txworkq(false);
        stop_samba3();
        return;
    }
    update_timezone();
    set_txworkq(true);

    // The user's own configuration (samba3_advanced) brings its own accounts.
    const bool advanced = nvram_matchi("samba3_advanced", 1);
    const std::vector<samba3user> users = advanced ? std::vector<samba3user>{} : smb_users();
    start_mkfiles_with(account_lines(users));

    for (const char *dir : STATE_DIRS) mkdir_p(dir, 0700);
    if (!f_exists(SMBPASSWD_FILE)) write_file_or_log(FACILITY, "no SMB passwords", SMBPASSWD_FILE, "", 0600);

    const std::string conf_text = advanced ? nvram_safe_get("samba3_conf") : smb_conf_text(getsamba3shares(), users);
    if (write_file_or_log(FACILITY, "not started", SMB_CONF, conf_text, 0644) != 0) return;

    // The tool reads the password file's place from the configuration, so
    // the passwords are set once it is written.
    const std::string conf = getdefaultconfig(nullptr, "smb.conf");
    set_smb_password(conf, GUEST, nvram_safe_get(GUEST_PASSWORD_SETTING));
    for (const samba3user &u : users) set_smb_password(conf, u.username, u.password);

    for (const char *daemon : DAEMONS) start_daemon(daemon, conf);
}

void restart_samba3() { start_samba3(); }

void stop_samba3() {
    stop_process("smbd", "samba daemon");
    stop_process("nmbd", "daemon");
    vl_system("rm -rf /var/run/*smb.conf.pid");
}
