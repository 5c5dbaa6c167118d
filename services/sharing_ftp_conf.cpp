// The FTP server's user file and configuration, from a checked plan
// (sharing_ftp_plan.cpp): every value here is an address, a number, an
// account name, a hash or a folder name that was checked before.
#include <optional>
#include <string>

#include "platform/utils/log.h"
#include "platform/utils/zencrypt.h"
#include "services/sharing_ftp.h"

namespace {

// What every configuration starts with; writes are denied unless a share
// allows them.
constexpr const char *FIXED_TOP =
    "ServerType      standalone\n"
    "DefaultServer   on\n"
    "ScoreboardFile  /tmp/proftpd/etc/proftpd.scoreboard\n";
constexpr const char *FIXED_REST =
    "Umask           022\n"
    "MaxInstances    10\n"
    "MaxLoginAttempts 3\n"
    "User            root\n"
    "Group           root\n"
    "UseReverseDNS   off\n"
    "RootLogin       on\n"
    "AllowOverwrite  on\n"
    "AllowRetrieveRestart  on\n"
    "AllowStoreRestart  on\n"
    "<Limit WRITE>\n"
    "  DenyAll\n"
    "</Limit>\n"
    "<Limit SITE_CHMOD>\n"
    "  DenyAll\n"
    "</Limit>\n"
    "DelayEngine     off\n"
    "WtmpLog         off\n"
    "DefaultRoot     ~\n";
constexpr const char *WRITE_ALLOWED = "  <Limit WRITE>\n    AllowAll\n  </Limit>\n";
// RADIUS users get the shared account's ids, the discs as their home.
constexpr const char *RADIUS_HOME = "/mnt";

std::string ids(unsigned uid, unsigned gid) { return std::to_string(uid) + ":" + std::to_string(gid); }

std::string radius_block(const FtpRadius &r) {
    return "AuthOrder mod_radius.c\nRadiusEngine\ton\n"
           "RadiusAuthServer\t" + r.server + ":" + r.auth_port + "\t" + r.key + " 5\n"
           "RadiusAcctServer\t" + r.server + ":" + r.acct_port + "\t" + r.key + " 5\n"
           "RadiusUserInfo " + std::to_string(FTP_SHARE_UID) + " " + std::to_string(FTP_SHARE_GID) + " " +
           RADIUS_HOME + " /bin/false\n";
}

}  // namespace

std::optional<std::string> ftp_passwd_text(const FtpPlan &plan) {
    std::string text;
    for (const FtpAccount &a : plan.accounts) {
        const std::string hash = zencrypt(a.password);
        if (!is_md5crypt_hash(hash)) {
            vl_loginfo(FTP_FACILITY, "the password of FTP user %s cannot be hashed: FTP server not started",
                       a.name.c_str());
            return std::nullopt;
        }
        text += a.name + ":" + hash + ":" + ids(FTP_SHARE_UID, FTP_SHARE_GID) + ":Ftp User,,,:" + FTP_USERS_DIR +
                "/" + a.name + ":/bin/sh\n";
    }
    if (plan.anonymous_folder) text += "ftp:x:" + ids(FTP_ANON_UID, FTP_ANON_GID) + ":Ftp Anon,,,:/tmp/root:/bin/sh\n";
    return text;
}

std::string proftpd_conf_text(const FtpPlan &plan) {
    std::string conf = "ServerName      Velmar\nDefaultAddress  " + plan.address + "\n" + FIXED_TOP +
                       "Port            " + plan.port + "\n" + FIXED_REST;
    for (const FtpShare &s : plan.shares)
        conf += "<Directory      \"~/" + s.label + "\">\n" + (s.writable ? WRITE_ALLOWED : "") + "</Directory>\n";
    conf += plan.radius ? radius_block(*plan.radius) : "AuthUserFile\t/tmp/proftpd/etc/passwd\n";
    // The anonymous session takes the account's own group (nobody's), never root's.
    if (plan.anonymous_folder)
        conf += "<Anonymous      \"" + *plan.anonymous_folder +
                "\">\nUser           ftp\nUserAlias      anonymous ftp\n</Anonymous>\n";
    return conf;
}
