// The RADIUS server's patched and generated files in its flash copy: the
// default site (authentication port), the EAP module (key passphrase, server
// name), the client list and the users file.
#include <ctime>
#include <tuple>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utils/cert.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netaddr.h"
#include "platform/utils/netnames.h"
#include "platform/utils/radius_db.h"
#include "platform/utils/strings.h"
#include "services/freeradius.h"

namespace {

// Each writer builds a whole file in memory and replaces the one in the flash copy. The site and
// EAP writers read the installed file, split it into lines, change the settings that match and
// join the lines again. The client and user writers load a database, drop the rows the server's
// syntax cannot hold and print the rest through a ConfFile. The writers share no state, but the
// flash copy's directories must exist before they run, which start_freeradius ensures with
// copy_radius_config.
constexpr const char *SITE = "sites-available/default";
constexpr const char *EAP = "mods-available/eap";
// What the stock EAP module carries where the server's name goes.
constexpr std::string_view SERVER_NAME_PLACEHOLDER = "theserver@example.com";
// The largest limit whose bit rate (limit x 1024) is a 32-bit attribute.
constexpr long MAX_LIMIT = 4194303;

// Patches start from this path and end at copy(), so the installed tree stays as it was and can be
// patched again on the next start.
std::string stock(const char *file) { return std::string(RADIUS_STOCK_DIR) + "/" + file; }
std::string copy(const char *file) { return std::string(RADIUS_DIR) + "/" + file; }

// Both searches fail together when the text is blank, so testing b covers e too. For "  a b " b is
// 2 and e is 4, giving the three characters "a b".
std::string trimmed(std::string_view s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string_view::npos ? "" : std::string(s.substr(b, e - b + 1));
}

std::string indent_of(std::string_view line) { return std::string(line.substr(0, line.find_first_not_of(" \t"))); }

// The line without its comment.
std::string_view code_of(std::string_view line) { return line.substr(0, line.find('#')); }

// A final newline adds no empty last line, while empty lines in between are kept: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        lines.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// Ends each line with a newline, so a text that lacked the last one gains it.
std::string joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &l : lines) text += l + "\n";
    return text;
}

// Net change of nesting depth over one line: "listen {" gives 1, "}" gives -1 and "a { b }" gives
// 0. Callers strip the comment first, so braces in it do not count.
int brace_balance(std::string_view code) {
    int n = 0;
    for (char c : code) n += c == '{' ? 1 : c == '}' ? -1 : 0;
    return n;
}

// "key = value" with the key asked for (comments aside).
bool is_setting(std::string_view line, std::string_view key, std::string_view value = {}) {
    // Stripping the comment first makes a commented-out "# port = 0" empty, so it is not taken for
    // a setting.
    std::string code = trimmed(code_of(line));
    size_t eq = code.find('=');
    if (eq == std::string::npos || trimmed(code.substr(0, eq)) != key) return false;
    // An empty value asks for the key alone, as write_radius_eap does to find the passphrase line
    // whatever it holds.
    return value.empty() || trimmed(code.substr(eq + 1)) == value;
}

// An address of a client: IPv4 or IPv6, with a prefix length or not.
bool client_address(const std::string &a) {
    size_t slash = a.find('/');
    std::string host = a.substr(0, slash);
    // The address family also picks the largest prefix length: 32 for IPv4, 128 for IPv6.
    bool v4 = sv_valid_ipaddr(host), v6 = !v4 && valid_ipv6(host);
    if (!v4 && !v6) return false;
    return slash == std::string::npos || sv_valid_range(std::string_view(a).substr(slash + 1), 0, v4 ? 32 : 128);
}

// A user name the users file reads back as that user: one word without
// quotes, backslashes or comment signs, and never the file's own words
// (DEFAULT entries match every user, "$" starts its directives).
bool user_name(std::string_view name) {
    if (name.empty() || name == "DEFAULT" || name.front() == '$') return false;
    // Read as unsigned so that UTF-8 bytes from 0x80 up are not negative and refused as control
    // characters.
    for (unsigned char c : name)
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '\\' || c == '#') return false;
    return true;
}

// Looser than user_name, for passwords: blanks and quotes pass, since add_user writes the password
// through freeradius_users_quoted, but a newline would break the entry's line.
bool no_controls(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// The expiration day as the expiration module reads it ("01 Jan 2024").
std::string expiration_date(long days) {
    // The value counts days since 1 January 1970, and the date is taken in local time. With the
    // clock set to UTC, 19723 gives "01 Jan 2024".
    time_t t = static_cast<time_t>(days) * 86400;
    struct tm tm {};
    localtime_r(&t, &tm);
    char buf[32];
    strftime(buf, sizeof buf, "%d %b %Y", &tm);
    return buf;
}

// The user's reply items: bandwidth in bit/s for WISPr, the limits in
// kbit/s for the PPP servers' connection scripts.
std::vector<std::string> reply_items(const radiususer &u) {
    std::vector<std::string> items;
    for (auto [limit, wispr, rp] : {std::tuple{u.downstream, "WISPr-Bandwidth-Max-Down", "RP-Downstream-Speed-Limit"},
                                    std::tuple{u.upstream, "WISPr-Bandwidth-Max-Up", "RP-Upstream-Speed-Limit"}}) {
        // Zero or less means no limit, so this direction gets no items.
        if (limit <= 0) continue;
        // 4194304 x 1024 would be exactly 2^32, one more than the attribute holds. Only this
        // direction is dropped; the user and the other direction stay.
        if (limit > MAX_LIMIT) {
            vl_loginfo(RADIUS_LOG, "user %s: a limit above %ld kbit/s left out", u.user.c_str(), MAX_LIMIT);
            continue;
        }
        // A downstream limit of 2000 gives "WISPr-Bandwidth-Max-Down := 2048000" and
        // "RP-Downstream-Speed-Limit := 2000".
        items.push_back(vl_sprintf("%s := %ld", wispr, limit * 1024));
        items.push_back(vl_sprintf("%s := %ld", rp, limit));
    }
    return items;
}

void add_user(ConfFile &f, const radiususer &u) {
    if (!user_name(u.user) || !no_controls(u.passwd)) {
        vl_loginfo(RADIUS_LOG, "a user whose name or password the users file cannot hold left out");
        return;
    }
    // The first line of an entry holds what is checked, password and expiration; the indented
    // lines after it hold what is sent back.
    std::string first = u.user + "        Cleartext-Password := " + freeradius_users_quoted(u.passwd);
    if (u.expiration > 0) first += ", Expiration == \"" + expiration_date(u.expiration) + "\"";
    f.add(first);
    std::vector<std::string> items = reply_items(u);
    // A comma says another reply item follows, so the last one must have none.
    for (size_t i = 0; i < items.size(); ++i) f.add("\t" + items[i] + (i + 1 < items.size() ? "," : ""));
    f.add("");
}

// The DEFAULT entry matches requests from inside an EAP tunnel. Fall-Through lets the search go on
// to the users below; without it those requests would stop here and find no password.
constexpr const char *USERS_HEAD[] = {
    "$INCLUDE users.manual",
    "DEFAULT FreeRADIUS-Proxied-To == 127.0.0.1",
    "\tSession-Timeout := 3600,",
    "\tUser-Name := \"%{User-Name}\",",
    "\tAcct-Interim-Interval := 300,",
    "\tFall-Through = Yes",
    "",
};

}  // namespace

std::string radius_site_with_port(const std::string &site, const std::string &port) {
    std::vector<std::string> lines = lines_of(site);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string code = trimmed(code_of(lines[i]));
        // The word before the brace must be exactly "listen", so a section whose name merely
        // starts that way is passed over.
        if (!code.starts_with("listen") || code.find('{') == std::string::npos || trimmed(code.substr(0, code.find('{'))) != "listen")
            continue;
        // The block's own lines (depth 1 inside it), up to its closing brace.
        std::vector<size_t> own;
        bool auth = false;
        int depth = brace_balance(code);
        size_t j = i + 1;
        for (; j < lines.size() && depth > 0; ++j) {
            // Depth is tested before this line's braces are counted, so the line opening a nested
            // section is still the block's own, but the lines inside it are not.
            if (depth == 1) {
                own.push_back(j);
                auth = auth || is_setting(lines[j], "type", "auth");
            }
            depth += brace_balance(code_of(lines[j]));
        }
        // Ports are changed only after the whole block is read, because "type" may come after
        // "port".
        if (auth)
            for (size_t k : own)
                if (is_setting(lines[k], "port", "0")) lines[k] = indent_of(lines[k]) + "port = " + port;
        // j is already past the block, and the loop's ++i brings i back to it.
        i = j - 1;
    }
    return joined(lines);
}

void write_radius_site(const RadiusSettings &s) {
    // Read from the installed file, not the copy: after an earlier start the copy may hold a port
    // number where "port = 0" is looked for.
    std::optional<std::string> site = read_file(stock(SITE).c_str());
    if (!site) {
        vl_loginfo(RADIUS_LOG, "cannot read %s", stock(SITE).c_str());
        return;
    }
    std::string port = s.port;
    if (!sv_valid_range(port, 1, 65535)) {
        vl_loginfo(RADIUS_LOG, "radius_port is no port: the listeners keep the standard one");
        // Putting 0 in place of 0 leaves the listeners unchanged, and the file is still written.
        port = "0";
    }
    write_file_atomic(copy(SITE).c_str(), radius_site_with_port(*site, port), 0644);
}

void write_radius_eap(const RadiusSettings &s) {
    std::optional<std::string> eap = read_file(stock(EAP).c_str());
    if (!eap) {
        vl_loginfo(RADIUS_LOG, "cannot read %s", stock(EAP).c_str());
        return;
    }
    // The two values are judged separately, so a bad one does not keep the other from being set.
    const bool pass_ok = valid_cert_passphrase(s.passphrase.c_str()), name_ok = valid_hostname(s.hostname);
    if (!pass_ok) vl_loginfo(RADIUS_LOG, "radius_passphrase does not suit the certificate tools: the stock one kept");
    if (!name_ok && !s.hostname.empty())
        vl_loginfo(RADIUS_LOG, "wan_hostname is no host name: the EAP module keeps its placeholder");
    std::vector<std::string> lines = lines_of(*eap);
    for (std::string &line : lines) {
        if (pass_ok && is_setting(line, "private_key_password"))
            line = indent_of(line) + "private_key_password = " + freeradius_quoted(s.passphrase);
        // Searches again after each replacement, so a line with several placeholders gets them all
        // changed. The name must not contain the placeholder, or the loop would not end.
        for (size_t at; name_ok && (at = line.find(SERVER_NAME_PLACEHOLDER)) != std::string::npos;)
            line.replace(at, SERVER_NAME_PLACEHOLDER.size(), s.hostname);
    }
    write_file_atomic(copy(EAP).c_str(), joined(lines), 0600);
}

bool write_radius_clients() {
    radiusclientdb *db = loadradiusclientdb();
    if (!db) return true;
    // The server refuses a configuration whose $INCLUDE target is missing; touch creates an empty
    // file and leaves the content of an existing one alone.
    eval_va("touch", copy("clients.manual"));
    ConfFile conf{RADIUS_LOG, freeradius_line};
    conf.add("$INCLUDE clients.manual");
    for (const radiusclient &c : db->users) {
        // Unused rows are passed over silently; only a filled-in row that cannot be written is
        // logged.
        if (!c.usable || c.client.empty()) continue;
        if (!client_address(c.client) || c.passwd.empty() || !freeradius_config_safe(c.passwd)) {
            vl_loginfo(RADIUS_LOG, "a client whose address or secret is not usable left out");
            continue;
        }
        conf.add("client " + c.client + " {").add("\tipaddr = " + c.client);
        conf.line("\tsecret", c.passwd, "the client's secret");
        conf.add("\tshortname = Velmar-RADIUS").add("}");
    }
    // Released only after the loop, as c refers into the list; the write needs just conf.text.
    freeradiusclientdb(db);
    if (write_file_atomic(copy("clients.conf").c_str(), conf.text, 0600) == 0) return true;
    vl_loginfo(RADIUS_LOG, "cannot write %s", copy("clients.conf").c_str());
    return false;
}

bool write_radius_users() {
    radiusdb *db = loadradiusdb();
    if (!db) return true;
    eval_va("touch", copy("users.manual"));
    eval_va("touch", copy("mods-config/files/users.manual"));
    ConfFile users{RADIUS_LOG, freeradius_line};
    // The head goes first, as Fall-Through only continues to entries further down.
    for (const char *line : USERS_HEAD) users.add(line);
    for (const radiususer &u : db->users)
        if (u.usable && u.enabled && !u.user.empty()) add_user(users, u);
    freeradiusdb(db);
    const std::string path = copy("mods-config/files/authorize");
    if (write_file_atomic(path.c_str(), users.text, 0600) == 0) return true;
    vl_loginfo(RADIUS_LOG, "cannot write %s", path.c_str());
    // On false start_freeradius returns before radiusd is reloaded or started.
    return false;
}
