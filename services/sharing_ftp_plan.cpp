// What one start of the FTP server serves: the enabled FTP users, the shares
// they may use with their folders resolved on the disc, the anonymous folder
// and the RADIUS server. The daemon runs as root, so every value is checked
// here before it can become a line of its files or a folder it serves.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/share_records.h"
#include "services/sharing_ftp.h"

namespace {

constexpr size_t USER_NAME_MAX = 32;
constexpr size_t RADIUS_KEY_MAX = 128;
// Names the anonymous account answers to ("UserAlias anonymous ftp").
constexpr const char *ANONYMOUS_NAMES[] = {"ftp", "anonymous"};

bool name_char(char c, bool first) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') return true;
    return !first && (c == '.' || c == '-');
}

// An account name: letters, digits and "_", then also "." and "-"; at most
// 32 characters. Such a name is one field of the user file and one folder.
bool user_name_ok(std::string_view name) {
    if (name.empty() || name.size() > USER_NAME_MAX) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (!name_char(name[i], i == 0)) return false;
    return true;
}

bool printable(std::string_view v) {
    return std::all_of(v.begin(), v.end(), [](unsigned char c) { return c >= 0x20 && c != 0x7f; });
}

// Text that goes between double quotes in the server's file as it stands:
// printable, without the quote or the backslash the file reads as escapes.
bool quotable(std::string_view v) { return printable(v) && v.find_first_of("\"\\") == std::string_view::npos; }

// A label is one folder below the user's home and a <Directory> pattern:
// no "/" or "..", and none of the wildcards that would make it match every
// share ("*", "?", "[").
bool label_ok(std::string_view label) {
    return !label.empty() && label != "." && quotable(label) && label.find('/') == std::string_view::npos &&
           label.find("..") == std::string_view::npos && label.find_first_of("*?[]") == std::string_view::npos;
}

bool port_ok(std::string_view port) { return sv_valid_range(port, 1, 65535); }

bool reserved_for_anonymous(std::string_view name) {
    return std::find(std::begin(ANONYMOUS_NAMES), std::end(ANONYMOUS_NAMES), name) != std::end(ANONYMOUS_NAMES);
}

std::vector<FtpAccount> ftp_accounts(const std::vector<samba3user> &users, bool anonymous) {
    std::vector<FtpAccount> accounts;
    for (const samba3user &u : users) {
        if (!share_user_enabled(u, SHARE_USER_FTP)) continue;
        if (!user_name_ok(u.username)) {
            vl_loginfo(FTP_FACILITY, "an FTP user name is no account name (letters, digits, \"_\", \".\", \"-\"), "
                                     "user left out");
            continue;
        }
        if (anonymous && reserved_for_anonymous(u.username)) {
            vl_loginfo(FTP_FACILITY, "FTP user %s is the anonymous account's name, user left out", u.username.c_str());
            continue;
        }
        const bool again = std::any_of(accounts.begin(), accounts.end(), [&](const FtpAccount &a) {
            return a.name == u.username;
        });
        if (!again) accounts.push_back({u.username, u.password});
    }
    return accounts;
}

bool has_account(const std::vector<FtpAccount> &accounts, const std::string &name) {
    return std::any_of(accounts.begin(), accounts.end(), [&](const FtpAccount &a) { return a.name == name; });
}

// Shares with at least one account of the plan; a share whose label or
// folder cannot be served safely is left out (logged).
std::vector<FtpShare> ftp_shares(const std::vector<samba3share> &shares, const std::vector<samba3user> &users,
                                 const std::vector<FtpAccount> &accounts) {
    std::vector<FtpShare> out;
    for (const samba3share &s : shares) {
        std::vector<std::string> names;
        for (const std::string &name : share_enabled_users(s, users, SHARE_USER_FTP))
            if (has_account(accounts, name) && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        if (names.empty()) continue;
        if (!label_ok(s.label)) {
            vl_loginfo(FTP_FACILITY, "an FTP share label is no single folder name (no \"/\", \"..\", quotes, "
                                     "wildcards or control characters), share left out");
            continue;
        }
        std::string folder = share_path_below(s.mp, s.sd, FTP_FACILITY, s.label);
        if (folder.empty()) continue;  // logged
        if (!quotable(folder)) {
            vl_loginfo(FTP_FACILITY, "share %s: folder name holds a quote or control character, not shared",
                       s.label.c_str());
            continue;
        }
        out.push_back({s.label, folder, s.access == "rw", names});
    }
    return out;
}

// The anonymous folder must be a share's disc or a folder on it, never the
// root (whose 0600 secrets nobody may list) nor anything a link leads to.
std::optional<std::string> anonymous_folder(const std::vector<samba3share> &shares) {
    std::string dir = nvram_safe_get("proftpd_anon_dir");
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    for (const samba3share &s : shares) {
        std::string_view mp = s.mp;
        while (mp.size() > 1 && mp.back() == '/') mp.remove_suffix(1);
        if (mp.empty() || mp == "/" || !dir.starts_with(mp)) continue;
        if (dir.size() > mp.size() && dir[mp.size()] != '/') continue;
        const std::string disc = share_path_below(mp, "", FTP_FACILITY, "anonymous");
        std::string folder = share_path_below(mp, std::string_view(dir).substr(mp.size()), FTP_FACILITY, "anonymous");
        if (disc.empty() || disc == "/" || folder.empty() || !quotable(folder)) break;
        return folder;
    }
    vl_loginfo(FTP_FACILITY, "proftpd_anon_dir lies on no shared disc: anonymous FTP left off");
    return std::nullopt;
}

std::optional<FtpRadius> radius_server() {
    FtpRadius r{nvram_safe_get("proftpd_authserverip"), nvram_safe_get("proftpd_authserverport"),
                nvram_safe_get("proftpd_acctserverport"), nvram_safe_get("proftpd_sharedkey")};
    // The key is one word of the server line ("HOST:PORT KEY TIMEOUT").
    const bool key_ok = !r.key.empty() && r.key.size() <= RADIUS_KEY_MAX && quotable(r.key) &&
                        r.key.find_first_of(" '") == std::string::npos;
    if (sv_valid_ipaddr(r.server) && port_ok(r.auth_port) && port_ok(r.acct_port) && key_ok) return r;
    vl_loginfo(FTP_FACILITY, "RADIUS server settings unusable (proftpd_authserverip an address, the ports "
                             "numbers, proftpd_sharedkey one word): FTP server not started");
    return std::nullopt;
}

}  // namespace

std::optional<FtpPlan> ftp_plan() {
    FtpPlan plan;
    plan.address = nvram_safe_get("lan_ipaddr");
    plan.port = nvram_default_get("proftpd_port", "21");
    if (!sv_valid_ipaddr(plan.address) || !port_ok(plan.port)) {
        vl_loginfo(FTP_FACILITY, "lan_ipaddr is no address or proftpd_port no port: FTP server not started");
        return std::nullopt;
    }
    if (nvram_default_geti("proftpd_rad", 0) != 0) {
        plan.radius = radius_server();
        if (!plan.radius) return std::nullopt;
    }
    const bool anonymous = nvram_matchi("proftpd_anon", 1);
    const std::vector<samba3user> users = getsamba3users();
    const std::vector<samba3share> shares = getsamba3shares();
    plan.accounts = ftp_accounts(users, anonymous);
    plan.shares = ftp_shares(shares, users, plan.accounts);
    if (anonymous) plan.anonymous_folder = anonymous_folder(shares);
    return plan;
}
