/*
 * Checks setting values before they are written into firewall rules, and splits list settings into
 * entries and fields. The port checks all rest on one digit parser that uses 0 for "not a port",
 * and the source check builds on the address check. For a list, fw_entries yields views of the
 * entries and fw_split_fields copies one of them into a caller's buffer, cut into fields. The
 * checks only return a verdict; logging goes through fw_skip, which callers use for values they
 * refuse and fw_entries uses for entries that are too long.
 */
#include "firewall/fw_values.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"

namespace {

// The value of a port written in decimal digits (leading zeros allowed), or
// 0 when s is not one. A loop of its own: this runs for every forward entry.
unsigned port_value(std::string_view s) {
    // The length limit bounds the leading zeros: "0000000080" is 80, while the same with one more
    // zero is refused.
    if (s.empty() || s.size() > 10)
        return 0;
    unsigned v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return 0;
        v = v * 10 + static_cast<unsigned>(c - '0');
        // Stopping here also rules out overflow, as v is at most 65535 before the next digit is
        // added.
        if (v > 65535)
            return 0;
    }
    return v;
}

}  // namespace

bool fw_is_port(std::string_view s) {
    return port_value(s) != 0;
}

// The split is at the first colon, so in "1:2:3" the second part is "2:3", which is not a port. An
// empty side, as in "80:", fails as well.
bool fw_is_port_range(std::string_view s) {
    size_t colon = s.find(':');
    if (colon == std::string_view::npos)
        return fw_is_port(s);
    std::string_view a = s.substr(0, colon), b = s.substr(colon + 1);
    return fw_is_port_pair(a, b);
}

bool fw_is_port_pair(std::string_view first, std::string_view last) {
    unsigned a = port_value(first), b = port_value(last);
    return a != 0 && b != 0 && a <= b;
}

// Linux interface names have at most 15 characters plus the ending NUL. A plus sign is let
// through; iptables reads one at the end of a name as a wildcard.
bool fw_is_ifname(std::string_view s) {
    if (s.empty() || s.size() > 15 || s[0] == '-')  // never taken for an option
        return false;
    for (char c : s)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' || c == '+'))
            return false;
    return true;
}

bool fw_is_ipaddr(std::string_view s) {
    int parts = 0;
    size_t i = 0, n = s.size();
    while (parts < 4) {
        unsigned v = 0;
        size_t start = i;
        for (; i < n && s[i] >= '0' && s[i] <= '9' && i - start < 3; ++i)
            v = v * 10 + static_cast<unsigned>(s[i] - '0');
        if (i == start || v > 255)
            return false;
        // The test itself steps over the dot, and only after the first three parts. A part stops
        // at three digits, so "1.2.3.1234" leaves a 4 unread and fails the final comparison with
        // n.
        if (++parts < 4 && (i >= n || s[i++] != '.'))
            return false;
    }
    return i == n;
}

bool fw_is_mac(std::string_view s) {
    if (s.size() != 17)
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        // Seventeen characters make six pairs with colons at positions 2, 5, 8, 11 and 14.
        bool sep = i % 3 == 2;
        if (sep ? s[i] != ':' : !isxdigit(static_cast<unsigned char>(s[i])))
            return false;
    }
    return true;
}

bool fw_is_source(std::string_view s) {
    size_t slash = s.find('/');
    if (slash == std::string_view::npos)
        return fw_is_ipaddr(s);
    return fw_is_ipaddr(s.substr(0, slash)) && sv_valid_range(s.substr(slash + 1), 0, 32);
}

bool fw_is_quoted_text(std::string_view s, size_t max_size) {
    if (s.empty() || s.size() > max_size)
        return false;
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be
    // negative and be taken for control characters.
    for (char c : s)
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

void fw_skip(const char *what, std::string_view entry, const char *why) {
    std::string shown;
    for (char c : entry.substr(0, 80))
        shown += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    vl_loginfo("firewall", "%s entry \"%s\" skipped: %s", what, shown.c_str(), why);
}

// The views point into list, so its text must outlive them and stay unchanged. Repeated blanks
// produce empty entries, which are dropped without a log line.
std::vector<std::string_view> fw_entries(std::string_view list, size_t max_size, const char *what) {
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (pos < list.size()) {
        size_t end = list.find(' ', pos);  // one memchr per entry
        if (end == std::string_view::npos)
            end = list.size();
        std::string_view entry = list.substr(pos, end - pos);
        if (entry.size() >= max_size)
            fw_skip(what, entry, "too long");
        else if (!entry.empty())
            out.push_back(entry);
        pos = end + 1;
    }
    return out;
}

// Fields beyond max are cut off: "a>b>c" with max 2 gives a and b. A trailing ">" adds an empty
// field. Callers must check count before using a field, since slots past it are not set. The field
// pointers refer to out.text, so a copy of the struct still points into the original.
bool fw_split_fields(std::string_view entry, size_t max, EntryFields &out) {
    out.count = 0;
    if (entry.size() >= sizeof out.text || max > EntryFields::MAX_FIELDS)
        return false;
    memcpy(out.text, entry.data(), entry.size());
    out.text[entry.size()] = '\0';
    char *p = out.text;
    while (out.count < max) {
        out.field[out.count++] = p;
        char *sep = strchr(p, '>');
        if (!sep)
            break;
        *sep = '\0';
        p = sep + 1;
    }
    return true;
}
