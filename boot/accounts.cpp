// mkfiles, setpasswd, setuserpasswd: the account files "/tmp/etc/passwd" and
// "/tmp/etc/group" from the web login, and the folders the daemons expect.
// Every rewrite runs under the accounts lock; the file-sharing accounts are
// written in the same rewrite (start_mkfiles_with), never appended after it.
//
// The root password field is `http_passwd` only when that is one well-formed
// MD5-crypt hash; anything else (a ':' or a line break would add fields or
// whole accounts) locks the account instead.
#include "boot/accounts.h"

#include <cstdio>
#include <string>

#include "boot/boot.h"
#include "boot/factory_login.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/account_lock.h"
#include "platform/utils/dns_list.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/zencrypt.h"

namespace {

constexpr const char *LOG_FACILITY = "accounts";
constexpr const char *PASSWD_FILE = "/tmp/etc/passwd";
constexpr const char *GROUP_FILE = "/tmp/etc/group";
constexpr const char *LOCKED_PASSWORD = "!";  // matches no password

constexpr const char *PRIVATE_DIRS[] = {"/tmp/root", "/tmp/root/.ssh", "/tmp/etc"};
constexpr const char *SPOOL_DIRS[] = {"/var/spool", "/var/spool/cron", "/var/lock", "/var/lock/subsys",
                                      "/var/spool/cron/crontabs"};
constexpr const char *STATE_DIRS[] = {"/var/lib", "/var/lib/misc", "/var/tmp", "/var/log"};

std::string root_password_field() {
    const char *hash = nvram_safe_get("http_passwd");
    if (is_md5crypt_hash(hash)) return hash;
    vl_loginfo(LOG_FACILITY, "http_passwd is no MD5-crypt hash: the root account is locked");
    return LOCKED_PASSWORD;
}

// Account lists are private (0600 from creation on).
bool write_account_file(const char *path, const std::string &text) {
    return write_file_or_log(LOG_FACILITY, "accounts not set up", path, text, 0600) == 0;
}

// The account files; the caller holds the accounts lock. False when one
// could not be written.
bool write_account_files(const std::string &more_accounts) {
    const std::string password = root_password_field();
    for (const char *dir : PRIVATE_DIRS) mkdir_p(dir, 0700);

    const std::string passwd = "root:" + password + ":0:0:Root User,,,:/tmp/root:/bin/sh\n" +
                               "reboot:" + password + ":0:0:Root User,,,:/tmp/root:/sbin/reboot\n" +
                               "nobody:x:99:99:Nobody:/:/bin/false\n" + more_accounts;
    return write_account_file(PASSWD_FILE, passwd) && write_account_file(GROUP_FILE, "root:x:0:\nnobody:x:99:\n");
}

// What follows the account files: the folders the daemons expect, the
// resolver file, and the release of the remote shells.
void finish_mkfiles() {
    for (const char *dir : SPOOL_DIRS) mkdir_p(dir, 0700);
    eval_va("touch", "/var/spool/cron/crontabs/root");
    for (const char *dir : STATE_DIRS) mkdir_p(dir);
    eval_va("touch", "/var/log/messages");
    set_file_mode("/tmp", 01777);  // shared, sticky: nobody renames or replaces another's files
    dns_to_resolv();

    if (nvram_matchi("unblock", 1)) {
        nvram_unset("unblock");
        start_telnetd();
        start_sshd();
    }
}

}  // namespace

int nvram_to_file(const char *key, const char *path) {
    std::string value = nvram_safe_get(key);
    if (value.empty()) return -1;
    if (value.back() != '\n') value += '\n';
    const std::string what = std::string(key) + " not written";
    return write_file_or_log(LOG_FACILITY, what.c_str(), path, value, 0600) == 0 ? 0 : -1;
}

bool factory_credentials() {
    return nvram_match("http_username", FACTORY_HTTP_USERNAME_HASH) &&
           nvram_match("http_passwd", FACTORY_HTTP_PASSWD_HASH);
}

void start_mkfiles_with(const std::string &more_accounts) {
    int lock = lock_accounts();
    bool written = write_account_files(more_accounts);
    unlock_accounts(lock);
    if (written) finish_mkfiles();
}

void start_mkfiles() { start_mkfiles_with(""); }

int setpasswd_main(int, char **) {
    start_mkfiles();
    return 0;
}

int setuserpasswd_main(int argc, char **argv) {
    if (argc < 3 || !argv[1] || !argv[2]) {
        fprintf(stderr, "usage: setuserpasswd [username] [password]\n");
        return 22;
    }
    const std::string user = zencrypt(argv[1]), password = zencrypt(argv[2]);
    if (user.empty() || password.empty()) {
        fprintf(stderr, "setuserpasswd: cannot hash the credentials\n");
        return 1;
    }
    if (nvram_match("http_passwd", FACTORY_HTTP_PASSWD_HASH)) nvram_seti("unblock", 1);
    // The login and the files made of it change under one lock.
    int lock = lock_accounts();
    nvram_set("http_username", user.c_str());
    nvram_set("http_passwd", password.c_str());
    bool written = write_account_files("");
    unlock_accounts(lock);
    nvram_async_commit();
    if (written) finish_mkfiles();
    return 0;
}
