// Board description reader: the file is parsed once per process.
#include "platform/board/board.h"

#include <cctype>
#include <cstdlib>

#include "platform/utils/files.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"

namespace {

// Reads the board description into a map once and answers every query from it. board holds the map
// that board_parse builds on first use, board_get looks a key up in it, and the other getters turn
// that text into numbers, a checked MAC address or a partition number. A missing key ends in the
// getter's own default, not in an error.
std::string_view trim(std::string_view s) {
    constexpr std::string_view blanks = " \t\r";
    size_t start = s.find_first_not_of(blanks);
    if (start == std::string_view::npos)
        return {};
    return s.substr(start, s.find_last_not_of(blanks) - start + 1);
}

const std::map<std::string, std::string> &board() {
    // The static is filled on the first call, so later changes to the file or the environment
    // variable have no effect in this process. An unreadable file gives an empty map.
    static const std::map<std::string, std::string> pairs = [] {
        // Unit tests read their own file; on a board (and in the sandbox) it is BOARD_FILE.
        const char *path = getenv("VELMAR_BOARD_FILE");
        std::optional<std::string> text = read_file(path && *path ? path : BOARD_FILE);
        return board_parse(text.value_or(""));
    }();
    return pairs;
}

// A decimal number, or hexadecimal after "0x"; fallback when it is no number.
long parse_number(const std::string &s, long fallback) {
    if (s.empty())
        return fallback;
    bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    char *end = nullptr;
    // The base is given explicitly, so "010" is 10 and not octal, and "0x1F" is 31. Trailing text
    // as in "12ab" gives the fallback.
    long n = strtol(s.c_str(), &end, hex ? 16 : 10);
    return *end == '\0' ? n : fallback;
}


}  // namespace

std::map<std::string, std::string> board_parse(std::string_view text) {
    std::map<std::string, std::string> pairs;
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = trim(text.substr(0, eol));
        // A last line without a line break uses up the rest of the text, which ends the loop.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string_view::npos)
            continue;
        std::string_view key = trim(line.substr(0, eq));
        // Only the first '=' separates, so "a=b=c" stores "b=c" under "a".
        if (!key.empty())
            pairs[std::string(key)] = std::string(trim(line.substr(eq + 1)));
    }
    return pairs;
}

std::string board_get(const char *key) {
    if (!key)
        return {};
    auto it = board().find(key);
    return it == board().end() ? std::string() : it->second;
}

int getRouterBrand() {
    return static_cast<int>(parse_number(board_get("brand"), 0));
}

std::string getBoardName() {
    return board_get("name");
}

std::string getSystemMac() {
    std::string mac = board_get("base_mac");
    // A malformed base_mac is reported like a missing one.
    return valid_mac(mac) ? mac : std::string();
}

int getMTD(const char *name) {
    if (!name)
        return -1;
    // "nvram:3 velmar:5": partition names with their numbers.
    for (const std::string &part : foreach_words(board_get("mtd"), " \t")) {
        size_t colon = part.find(':');
        // The whole part before the colon must equal name: "velmar" finds 5 in the example, "vel"
        // finds nothing. The first match decides, even if its number is bad and the answer is -1.
        if (colon != std::string::npos && part.compare(0, colon, name) == 0) {
            long n = parse_number(part.substr(colon + 1), -1);
            return n >= 0 ? static_cast<int>(n) : -1;
        }
    }
    return -1;
}

int check_hw_type() {
    return static_cast<int>(parse_number(board_get("hw_type"), 0));
}
