/*
 * Checks names character by character against short lists of what is allowed, refusing everything
 * else, including the empty name. A host name is taken apart at its dots and each label is checked
 * alone.
 */
#include "platform/utils/netnames.h"

#include <cctype>

namespace {

bool alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

bool valid_label(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
        if (!alnum(c) && c != '-' && c != '_') return false;
    return true;
}

}  // namespace

bool valid_ifname(std::string_view name) {
    // Linux interface names hold 15 characters plus a NUL.
    if (name.empty() || name.size() > 15 || name == "." || name == "..") return false;
    for (char c : name)
        if (!alnum(c) && c != '.' && c != '-' && c != '_') return false;
    return true;
}

bool valid_hostname(std::string_view name) {
    // A lone "." becomes empty here and is refused below.
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    if (name.empty() || name.size() > 253) return false;
    for (size_t start = 0;;) {
        size_t dot = name.find('.', start);
        // Two dots in a row give an empty label, which fails.
        if (!valid_label(name.substr(start, dot == std::string_view::npos ? dot : dot - start))) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

bool valid_mac(std::string_view mac) {
    if (mac.size() != 17) return false;
    for (size_t i = 0; i < mac.size(); ++i) {
        // Separators belong at indexes 2, 5, 8, 11 and 14.
        bool sep = i % 3 == 2;
        if (sep ? mac[i] != ':' : !std::isxdigit(static_cast<unsigned char>(mac[i]))) return false;
    }
    return true;
}
