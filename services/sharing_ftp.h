// The FTP server's view of the file-sharing users and shares: what one start
// serves, checked once (sharing_ftp_plan.cpp), and the two files written from
// it (sharing_ftp_conf.cpp). The row itself is sharing_ftp.cpp.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

constexpr const char *FTP_FACILITY = "proftpd";
constexpr const char *FTP_USERS_DIR = "/tmp/proftpd/users";

// Every ordinary FTP user (from the user file or RADIUS) acts as this one
// uid and gid, never as root: the share folders served read-write are given
// to the group (grant_folder_to_group), the others stay as they are.
constexpr uid_t FTP_SHARE_UID = 990;
constexpr gid_t FTP_SHARE_GID = 990;
// The anonymous account acts as nobody.
constexpr uid_t FTP_ANON_UID = 65534;
constexpr gid_t FTP_ANON_GID = 65534;

struct FtpAccount {
    std::string name;  // matches the user-name pattern
    std::string password;
};

struct FtpShare {
    std::string label;                // one folder name, quotable in the file
    std::string folder;               // the resolved folder on the disc
    bool writable = false;            // access "rw"
    std::vector<std::string> users;   // names of accounts of the plan
};

struct FtpRadius {
    std::string server, auth_port, acct_port, key;
};

struct FtpPlan {
    std::string address, port;
    std::vector<FtpAccount> accounts;
    std::vector<FtpShare> shares;
    std::optional<std::string> anonymous_folder;  // resolved, on a share's disc
    std::optional<FtpRadius> radius;
};

// The plan from the settings and the share records; a value that would let
// the server escape the disc or add a directive is left out with a log line.
// Nothing (logged) when the server cannot run as configured: no listening
// address or port, or RADIUS on with a value that is not usable.
std::optional<FtpPlan> ftp_plan();

// "/tmp/proftpd/etc/passwd": one line per account, then the anonymous one.
// Nothing when a password cannot be hashed (logged).
std::optional<std::string> ftp_passwd_text(const FtpPlan &plan);
// "/tmp/proftpd/etc/proftpd.conf".
std::string proftpd_conf_text(const FtpPlan &plan);
