// Checks of the hotspot daemon's values and the line helpers built on them.
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/inet_cidr.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "services/chilli.h"

namespace {

// Decides which settings may reach the hotspot daemon's files and scripts, and writes the lines
// for those that may. The list and line helpers take a test as a function pointer, so what counts
// as a host or a domain is defined in one place. A refused value is logged under its setting's
// name and dropped, while the rest of the list or file goes on.
constexpr size_t DOMAIN_WORD = 64;  // 63 characters of a domain word kept

bool port_number(std::string_view text) { return sv_valid_range(text, 1, 65535); }

// One walled-garden entry: a host, an address or a network; the first two may
// carry ":PORT".
bool allowed_entry(std::string_view entry) {
    // The network form goes first, since a host or plain address has no "/BITS" part. After that
    // "example.com:8080" splits at its last colon, and "example.com:70000" is refused for its
    // port.
    if (chilli_network(entry)) return true;
    const size_t colon = entry.rfind(':');
    if (colon != std::string_view::npos) {
        if (!port_number(entry.substr(colon + 1))) return false;
        entry = entry.substr(0, colon);
    }
    return chilli_host(entry);
}

bool domain_word(std::string_view word) {
    // One leading dot is ignored, but another dot must remain: ".example.com" passes, ".com" and
    // "localhost" do not. The caller still writes the word with its dot.
    if (!word.empty() && word.front() == '.') word.remove_prefix(1);
    return word.find('.') != std::string_view::npos && valid_hostname(word);
}

// The entries of a comma list that check accepts, joined by ","; each other
// one is logged as "no KIND" and left out.
std::string checked_list(std::string_view list, size_t entry_size, bool (*check)(std::string_view),
                         const char *setting, const char *kind) {
    std::string out;
    // Words are cut to entry_size before the check, so the cut form is what is tested and kept.
    for (const std::string &entry : foreach_words(list, ",", entry_size)) {
        if (!check(entry)) {
            vl_loginfo(CHILLI_LOG, "%s: an entry that is no %s is left out", setting, kind);
            continue;
        }
        if (!out.empty()) out += ',';
        out += entry;
    }
    return out;
}

}  // namespace

bool chilli_word(std::string_view value) {
    if (value.empty()) return false;
    // The range up to the blank includes line feeds, so an accepted value cannot end its line.
    // Bytes from 0x7f up, UTF-8 letters among them, are refused too.
    for (unsigned char c : value)
        if (c <= ' ' || c >= 0x7f || c == '"' || c == '\'' || c == '#') return false;
    return true;
}

bool chilli_host(std::string_view value) { return sv_valid_ipaddr(value) || valid_hostname(value); }

bool chilli_url(std::string_view value) {
    for (std::string_view scheme : {"http://", "https://"})
        if (value.substr(0, scheme.size()) == scheme && value.size() > scheme.size()) return chilli_word(value);
    return false;
}

bool chilli_network(std::string_view value) {
    const size_t slash = value.find('/');
    // The longest valid form has 31 characters: 15 for the address, 1 for the slash, 15 for the
    // netmask.
    if (slash == std::string_view::npos || value.size() > 31) return false;
    // The C function needs a terminated string, which a view does not promise.
    const std::string text(value);
    in_addr addr, mask;
    if (inet_cidr_to_addr(text.c_str(), &addr, &mask) == 0) return true;
    return sv_valid_ipaddr(value.substr(0, slash)) && sv_valid_netmask(value.substr(slash + 1));
}

bool chilli_dns_usable(std::string_view value) { return value != "0.0.0.0" && sv_valid_ipaddr(value); }

bool hotss_id(std::string_view value) {
    if (value.empty() || value.size() > 63) return false;
    // The unsigned type matters: isalnum is undefined for negative character values.
    for (unsigned char c : value)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') return false;
    return true;
}

std::string chilli_allowed_list(std::string_view list, const char *setting) {
    return checked_list(list, 0, allowed_entry, setting, "host, address or network");
}

std::string chilli_domain_list(std::string_view list, const char *setting) {
    return checked_list(list, DOMAIN_WORD, domain_word, setting, "domain");
}

void chilli_checked_line(ConfFile &conf, const char *directive, std::string_view value, const char *setting,
                         bool (*check)(std::string_view), bool allow_empty) {
    if (check(value) || (allow_empty && value.empty()))
        conf.line(directive, value, setting);
    else
        vl_loginfo(CHILLI_LOG, "%s is not a valid value for %s, left out", setting, directive);
}

void chilli_uamdomain_lines(ConfFile &conf, const char *setting) {
    for (const std::string &word : foreach_words(nvram_safe_get(setting), " ", DOMAIN_WORD))
        chilli_checked_line(conf, "uamdomain", word, setting, domain_word);
}

bool chilli_dns_list_lines(ConfFile &conf, const char *setting) {
    const std::string_view list = nvram_safe_get(setting);
    if (list.empty() || list == "0.0.0.0") return false;
    const std::vector<std::string> words = foreach_words(list, " ");
    // The number follows the word's place, so when the first word is refused the second is still
    // written as "dns2".
    for (size_t i = 0; i < words.size() && i < 2; ++i)
        chilli_checked_line(conf, vl_sprintf("dns%zu", i + 1).c_str(), words[i], setting, chilli_dns_usable);
    // True even if both words were refused; dns_lines then tries no further source.
    return true;
}

std::optional<std::string> chilli_script_ifname(const char *setting) {
    const char *name = nvram_safe_get(setting);
    if (valid_ifname(name)) return std::string(name);
    vl_loginfo(CHILLI_LOG, "%s is no interface name; its rules are left out of the scripts", setting);
    return std::nullopt;
}
