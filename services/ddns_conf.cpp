// "/tmp/ddns/inadyn.conf": the provider sections, and the key and cache
// names they are built from.
//
// Values go between double quotes in the daemon's grammar (inadyn_line), so
// no value adds a directive.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "services/ddns_conf.h"

namespace {

// Turns the dynamic DNS settings into the daemon's configuration text and into the names the rest
// of the service works with. ddns_names comes first: it finds the provider row and derives the
// setting keys, the IPv6 flags and the cache paths. inadyn_provider_sections takes that result and
// appends one or two sections to the caller's ConfFile. ddns_copies pairs each listed setting with
// its saved copy, which start_ddns compares and ddns_success_main stores.
constexpr const char *MAKER = "Velmar";
constexpr const char *CONTACT = "support@velmar.invalid";
// What-is-my-address service for the IPv6 section when the daemon asks the
// outside world (its answer has an "ip=" line).
constexpr const char *CHECKIP6_SERVER = "one.one.one.one";
// Used for both the section header and the cache file name, so the two stay the same.
constexpr const char *CUSTOM_SECTION = "namecheap";

// The daemon hands the user name to a shell inside double quotes when it
// runs the address command, so it must not hold what that shell interprets.
bool safe_user_name(std::string_view user) { return user.find_first_of("\"\\$`\r\n") == std::string_view::npos; }

std::string first_word(const char *list) {
    std::vector<std::string> words = foreach_words(list, " ");
    return words.empty() ? "" : words.front();
}

// The form is "/tmp/ddns/ID-HOST.cache", cut to 127 characters.
std::string cache_name(const char *id, const std::string &host) {
    return vl_cut(std::string(DDNS_DIR) + "/" + id + "-" + host + ".cache", 128);
}

bool credentials(ConfFile &conf, const DdnsNames &n) {
    const DdnsProvider &p = *n.provider;
    if (!p.password_only) {
        // A refused user name stops the whole configuration. Providers with password_only skip
        // both the name and its check.
        std::string user = nvram_safe_get(n.username_key.c_str());
        if (!safe_user_name(user)) {
            vl_loginfo(DDNS_FACILITY, "%s holds quotes, '\\', '$' or '`': no update configured", n.username_key.c_str());
            return false;
        }
        conf.line("username", user, n.username_key.c_str());
    }
    const char *pw_key = p.fixed_password ? "ddns_fixed_passwd" : n.passwd_key.c_str();
    conf.line("password", nvram_safe_get(pw_key), pw_key);
    return true;
}

// The names are checked host names: quoted, they cannot break the line.
bool hostnames(ConfFile &conf, const DdnsNames &n) {
    // Builds the quoted list by hand: two valid names give hostname = {"a.example.org",
    // "b.example.org"}. A bad entry costs only itself; an empty setting and a list with no valid
    // name both end in false.
    std::string list;
    for (const std::string &host : foreach_words(nvram_safe_get(n.hostname_key.c_str()), " ")) {
        if (!valid_hostname(host)) {
            vl_loginfo(DDNS_FACILITY, "%s: skipped an entry that is no host name", n.hostname_key.c_str());
            continue;
        }
        list += (list.empty() ? "" : ", ") + inadyn_quoted(host);
    }
    if (list.empty()) {
        vl_loginfo(DDNS_FACILITY, "%s names no host: no update configured", n.hostname_key.c_str());
        return false;
    }
    conf.add("hostname = {" + list + "}");
    return true;
}

bool section(ConfFile &s, const DdnsNames &n, bool ipv6) {
    std::string header = ipv6 ? std::string("provider ") + n.provider->ipv6
                         : n.number == DDNS_CUSTOM ? std::string("custom ") + CUSTOM_SECTION
                                                   : std::string("provider ") + n.provider->ipv4;
    // The header is already in the text when a check below fails, so after false conf holds an
    // unclosed section and must be thrown away, as start_ddns does.
    s.add(header + " {");
    // Both are checked (and logged) before either decides.
    bool creds = credentials(s, n);
    bool hosts = hostnames(s, n);
    if (!creds || !hosts) return false;
    s.add(std::string("ssl = ") + (nvram_match("ddns_ssl", "1") ? "true" : "false"));
    if (nvram_match(n.wildcard_key.c_str(), "1")) s.add("wildcard = true");
    if (n.number == DDNS_CUSTOM) {
        s.line("ddns-server", nvram_safe_get("ddns_custom_5"), "ddns_custom_5");
        s.line("ddns-path", nvram_safe_get("ddns_path_5"), "ddns_path_5");
    }
    // The router's own command takes precedence for both kinds of section. Without it, only the
    // IPv6 section names a server; the IPv4 one leaves the choice to the daemon.
    if (nvram_match("ddns_wan_ip", "1")) {
        s.add("checkip-command = \"/sbin/service checkwanip main\"");
    } else if (ipv6) {
        s.add(std::string("checkip-server = ") + CHECKIP6_SERVER);
        s.add("checkip-path = /cdn-cgi/trace");
    }
    s.add("}");
    return true;
}

}  // namespace

std::optional<DdnsNames> ddns_names() {
    DdnsNames n;
    n.number = nvram_geti("ddns_enable");
    n.provider = ddns_provider(n.number);
    if (!n.provider) return std::nullopt;
    // Number 1 has the bare keys, the others carry their number: 1 reads "ddns_username", 7 reads
    // "ddns_username_7".
    std::string sfx = n.number == 1 ? "" : "_" + std::to_string(n.number);
    n.username_key = "ddns_username" + sfx;
    n.passwd_key = "ddns_passwd" + sfx;
    n.hostname_key = "ddns_hostname" + sfx;
    n.wildcard_key = "ddns_wildcard" + sfx;
    n.ipv6 = n.provider->ipv6 && nvram_match("ipv6_enable", "1") && nvram_match("ddns_ipv6", "1");
    n.ipv6_only = n.ipv6 && nvram_match("ddns_ipv6_only", "1");
    // Only the first host name goes into the cache paths, even when several are updated.
    std::string host = first_word(nvram_safe_get(n.hostname_key.c_str()));
    const char *id4 = n.number == DDNS_CUSTOM ? CUSTOM_SECTION : n.provider->ipv4;
    if (id4) n.cache4 = cache_name(id4, host);
    // Set whenever the provider has an IPv6 identifier, even with IPv6 switched off, so
    // remove_caches also deletes a file left from when it was on.
    if (n.provider->ipv6) n.cache6 = cache_name(n.provider->ipv6, host);
    return n;
}

bool inadyn_provider_sections(ConfFile &conf, const DdnsNames &n) {
    conf.line("user-agent",
              std::string(MAKER) + " " + nvram_safe_get("VL_BOARD") + "/" + nvram_safe_get("os_version") + " " + CONTACT,
              "user agent");
    if (n.ipv6) conf.add("allow-ipv6 = true");
    // IPv4 is left out only when IPv6 is on and either replaces it or is wanted alone. A true
    // result therefore means at least one section was written; with both, IPv4 comes first.
    bool ipv4 = !(n.ipv6 && (n.provider->ipv6_replaces || n.ipv6_only));
    if (ipv4 && !section(conf, n, false)) return false;
    return !n.ipv6 || section(conf, n, true);
}

std::vector<DdnsCopy> ddns_copies(const DdnsNames &n) {
    // The copies have no number in their names, so one set serves whichever provider is chosen.
    // Going from provider 1 to 7 makes "ddns_enable" differ from its copy, and start_ddns then
    // drops the caches. A row added here is both compared at start and saved after a successful
    // update.
    return {
        {"ddns_enable", "ddns_enable_buf"},     {n.username_key, "ddns_username_buf"},
        {n.passwd_key, "ddns_passwd_buf"},      {n.hostname_key, "ddns_hostname_buf"},
        {"ddns_ipv6", "ddns_ipv6_buf"},         {"ddns_ssl", "ddns_ssl_buf"},
        {n.wildcard_key, "ddns_wildcard_buf"},  {"ddns_custom_5", "ddns_custom_buf"},
        {"ddns_path_5", "ddns_path_buf"},
    };
}
