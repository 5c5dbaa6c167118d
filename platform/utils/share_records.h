// The file-sharing users and shares that the SMB and FTP servers both serve,
// kept in the settings `samba3_users` and `samba3_shares`.
//
// Format of both settings: records separated by one blank, the fields of a
// record joined by ">", every field percent-encoded: each byte other than
// A-Z a-z 0-9 and "-._~@+=:/" is written as "%XX" (two hex digits), so a
// field can carry any byte but NUL (a blank, ">", ",", "%", a line break)
// and the separators stay separators.
//   samba3_users:   NAME>PASSWORD>FLAGS
//                   FLAGS a decimal number, bit 0 SMB, bit 1 FTP
//   samba3_shares:  MOUNTPOINT>SUBDIR>LABEL>ACCESS>PUBLIC>USERS
//                   ACCESS "ro" or "rw"; PUBLIC "1" or "0"; USERS the names
//                   joined by "," (each encoded as a field), empty for none
// A record that lacks a field, holds a bad "%" sequence or a NUL, or whose
// number is no number is skipped with a log line (facility "sharetools");
// the records after it are still read. Fields longer than the record's
// buffers are cut as the firmware's records cut them (63 characters, the
// mount point 31).
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr unsigned SHARE_USER_SMB = 1;  // flag bit 0: may use SMB
constexpr unsigned SHARE_USER_FTP = 2;  // flag bit 1: may use FTP

struct samba3user {
    std::string username;  // empty: the record is ignored
    std::string password;  // plain text
    unsigned flags = 0;    // SHARE_USER_SMB | SHARE_USER_FTP
};

struct samba3share {
    std::string mp;      // mount point of the disc
    std::string sd;      // folder below it, may begin with "/"
    std::string label;   // share name
    std::string access;  // "ro" or "rw"
    int is_public = 0;   // 1: guests may use it over SMB
    std::vector<std::string> users;
};

// The records of the settings as they stand now, in list order.
std::vector<samba3user> getsamba3users();
std::vector<samba3share> getsamba3shares();

// The same read from a setting's value (what the two above do).
std::vector<samba3user> samba3_users_from(std::string_view value);
std::vector<samba3share> samba3_shares_from(std::string_view value);
// The settings' values that hold these records (the web interface's side,
// and the tests').
std::string samba3_users_value(const std::vector<samba3user> &users);
std::string samba3_shares_value(const std::vector<samba3share> &shares);

// A user record enabled for a service (SHARE_USER_SMB or SHARE_USER_FTP):
// a name and the service's flag.
bool share_user_enabled(const samba3user &user, unsigned service);
// A name that may become a system account line of a sharing user: 1 to 32
// of A-Z a-z 0-9 "_" "." "-", not starting with "-" or ".", and not one of
// the system's own accounts ("root", "reboot", "nobody"), which the sharing
// accounts must not shadow.
bool share_user_name_valid(std::string_view name);
// The names of the share's user list that are enabled users of the service,
// in the share's order; a name counts only when users holds an enabled user
// of that name.
std::vector<std::string> share_enabled_users(const samba3share &share, const std::vector<samba3user> &users,
                                             unsigned service);

// The folder a share serves: mount joined with sub (one "/", the sub folder's
// leading "/" dropped), resolved through every link, when it exists, is a
// folder and stays the mount point or below it (a ".." or a symbolic link
// that leads out of the disc is refused). "" otherwise, with a log line under
// facility naming the share's label.
std::string share_path_below(std::string_view mount, std::string_view sub, const char *facility = "sharetools",
                             std::string_view label = {});
