// The plain hotspot's files: the local user list and "/tmp/chilli/chilli.conf",
// both 0600 from creation (the RADIUS secret, the users' logins). Every value
// is checked for its kind first; one that could end its line or is not of
// its kind is left out with a log line, so no setting adds a directive (a
// script the daemon runs, a walled-garden entry). `chilli_additional` is the
// operator's own text and written as given.
#include <algorithm>
#include <string>
#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "services/chilli.h"

namespace {

constexpr size_t USER_WORD = 128;  // 127 characters of a user entry kept
// The published factory value of `chilli_macpasswd_default`.
constexpr std::string_view PUBLISHED_MACPASSWD = "quillfen";

bool has_control(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// "name:secret" lines of the "name=secret" words of `fon_userlist`.
std::string user_lines() {
    std::string out;
    for (const std::string &word : foreach_words(nvram_safe_get("fon_userlist"), " ", USER_WORD)) {
        const size_t eq = word.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == word.size()) continue;
        const std::string name = word.substr(0, eq), secret = word.substr(eq + 1);
        if (has_control(word) || name.find(':') != std::string::npos) {
            vl_loginfo(CHILLI_LOG, "fon_userlist: an entry with a control character or a ':' in its name is left out");
            continue;
        }
        out += name + ":" + secret + "\n";
    }
    return out;
}

struct SettingRow {
    const char *directive, *setting;
    bool (*check)(std::string_view);
};
// Written always, values as stored (an empty one as the bare directive).
constexpr SettingRow SERVER_ROWS[] = {
    {"radiusserver1", "chilli_radius", chilli_host}, {"radiusserver2", "chilli_backup", chilli_host},
    {"radiussecret", "chilli_pass", chilli_word},    {"dhcpif", "chilli_interface", valid_ifname},
    {"uamserver", "chilli_url", chilli_url},
};
void setting_line(ConfFile &conf, const SettingRow &row, bool allow_empty) {
    chilli_checked_line(conf, row.directive, nvram_safe_get(row.setting), row.setting, row.check, allow_empty);
}
// A line written only when its setting is not empty.
void optional_line(ConfFile &conf, const SettingRow &row) {
    if (*nvram_safe_get(row.setting)) setting_line(conf, row, false);
}

bool usable_setting(const char *key) { return chilli_dns_usable(nvram_safe_get(key)); }

void dns_lines(ConfFile &conf) {
    if (usable_setting("chilli_dns1")) {
        conf.line("dns1", nvram_safe_get("chilli_dns1"), "chilli_dns1");
        if (usable_setting("sv_localdns")) conf.line("dns2", nvram_safe_get("sv_localdns"), "sv_localdns");
        return;
    }
    if (chilli_dns_list_lines(conf, "wan_get_dns") || chilli_dns_list_lines(conf, "wan_dns")) return;
    if (usable_setting("sv_localdns")) conf.line("dns1", nvram_safe_get("sv_localdns"), "sv_localdns");
    if (usable_setting("altdns1")) conf.line("dns2", nvram_safe_get("altdns1"), "altdns1");
}

void macauth_lines(ConfFile &conf) {
    if (!nvram_matchi("chilli_macauth", 1)) return;
    conf.add("macauth");
    const bool own = *nvram_safe_get("chilli_macpasswd") != '\0';
    const char *key = own ? "chilli_macpasswd" : "chilli_macpasswd_default";
    const std::string_view passwd = nvram_safe_get(key);
    if (!own && passwd == PUBLISHED_MACPASSWD)
        vl_loginfo(CHILLI_LOG, "warning: the MAC authentication password is the published factory value; "
                               "set chilli_macpasswd");
    chilli_checked_line(conf, "macpasswd", passwd, key, chilli_word);
}

// The operator's own lines, carriage returns taken out (and stored back so).
void additional_text(ConfFile &conf) {
    std::string text = nvram_safe_get("chilli_additional");
    if (text.empty()) return;
    const bool had_cr = text.find('\r') != std::string::npos;
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    conf.raw(text);
    if (had_cr) {
        nvram_set("chilli_additional", text.c_str());
        nvram_async_commit();
    }
}

std::string plain_conf(bool persistent) {
    ConfFile conf{CHILLI_LOG, chilli_line};
    conf.add("ipup /tmp/chilli/ip-up.sh").add("ipdown /tmp/chilli/ip-down.sh");
    for (const SettingRow &row : SERVER_ROWS) setting_line(conf, row, true);
    if (persistent) conf.add("conup /jffs/etc/chilli/con-up.sh").add("condown /jffs/etc/chilli/con-down.sh");
    if (*nvram_safe_get("fon_userlist")) conf.add("localusers /tmp/chilli/fonusers.local");
    dns_lines(conf);
    optional_line(conf, {"uamsecret", "chilli_uamsecret", chilli_word});
    if (!nvram_match("chilli_uamanydns", "0")) conf.add("uamanydns");
    if (*nvram_safe_get("chilli_uamallowed")) {
        const std::string allowed = chilli_allowed_list(nvram_safe_get("chilli_uamallowed"), "chilli_uamallowed");
        if (!allowed.empty()) conf.line("uamallowed", allowed, "chilli_uamallowed");
    }
    chilli_uamdomain_lines(conf, "chilli_uamdomain");
    optional_line(conf, {"net", "chilli_net", chilli_network});
    macauth_lines(conf);
    if (nvram_matchi("chilli_802.1Xauth", 1)) conf.add("eapolenable");
    optional_line(conf, {"radiusnasid", "chilli_radiusnasid", chilli_word});
    additional_text(conf);
    return conf.text;
}

}  // namespace

void write_chilli_plain_conf(bool persistent) {
    nvram_unset("chilli_def_enable");
    if (write_file_or_log(CHILLI_LOG, "hotspot users not written", CHILLI_USERS, user_lines(), 0600) != 0) return;
    write_file_or_log(CHILLI_LOG, "hotspot configuration not written", CHILLI_CONF, plain_conf(persistent), 0600);
}
