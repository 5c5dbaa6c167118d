/*
 * Turns the factory default files into one list of key and value pairs and looks up single
 * defaults in it. load_defaults_from chooses the files and drops keys repeated within or across
 * them, while parse_defaults splits one text and keeps repeats. Nothing is cached: each
 * factory_default call reads and parses the whole folder again.
 */
#include <algorithm>
#include <set>
#include <string_view>

#include "boot/defaults.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/dirlist.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"

namespace {

constexpr const char *LOG_FACILITY = "defaults";
constexpr std::string_view SUFFIX = ".conf";

std::string_view trim(std::string_view s) {
    constexpr std::string_view blanks = " \t";
    size_t start = s.find_first_not_of(blanks);
    if (start == std::string_view::npos) return {};
    return s.substr(start, s.find_last_not_of(blanks) - start + 1);
}

bool is_conf_file(const std::string &name) {
    // The length test comes first so the subtraction cannot wrap on a short name; ".conf" alone
    // fails it.
    return name.size() > SUFFIX.size() && name.compare(name.size() - SUFFIX.size(), SUFFIX.size(), SUFFIX) == 0 &&
           name[0] != '.';
}

}  // namespace

DefaultsList parse_defaults(std::string_view text) {
    DefaultsList pairs;
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // A last line without a newline gives npos, so the whole rest is consumed and the loop
        // ends.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view head = trim(line);
        if (head.empty() || head[0] == '#') continue;
        // Only the first '=' splits: "a=b=c" gives key "a" and value "b=c". Without any '=' the
        // key stays empty and the line is rejected below.
        size_t eq = line.find('=');
        std::string_view key = eq == std::string_view::npos ? std::string_view() : trim(line.substr(0, eq));
        std::string value(eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1));
        if (key.empty() || nvram_check(std::string(key).c_str(), value.c_str())[0] != '\0') {
            vl_loginfo(LOG_FACILITY, "bad default line skipped: %.*s", static_cast<int>(std::min<size_t>(line.size(), 80)),
                       line.data());
            continue;
        }
        pairs.emplace_back(std::string(key), std::move(value));
    }
    return pairs;
}

DefaultsList load_defaults_from(const char *dir) {
    DefaultsList all;
    std::set<std::string> seen;
    for (const std::string &name : list_dir(dir)) {
        if (!is_conf_file(name)) continue;
        const std::string path = std::string(dir) + "/" + name;
        std::optional<std::string> text = read_file(path.c_str());
        if (!text) {
            vl_loginfo(LOG_FACILITY, "cannot read %s", path.c_str());
            continue;
        }
        for (auto &[key, value] : parse_defaults(*text)) {
            // The set outlives the file loop, so the first definition wins across files too.
            // insert copies the key, which leaves it intact for the move below.
            if (!seen.insert(key).second) {
                vl_loginfo(LOG_FACILITY, "%s: %s is defined already, this default is ignored", name.c_str(),
                           key.c_str());
                continue;
            }
            all.emplace_back(std::move(key), std::move(value));
        }
    }
    return all;
}

DefaultsList load_defaults() { return load_defaults_from(FACTORY_DEFAULTS_DIR); }

std::string factory_default(std::string_view key) {
    for (auto &[name, value] : load_defaults())
        if (name == key) return std::move(value);
    return "";
}

bool on_unless_zero(const char *key) {
    if (*nvram_safe_get(key)) return !nvram_matchi(key, 0);
    // A key without any factory default yields "", which differs from "0" and so counts as on.
    return factory_default(key) != "0";
}
