#include "firewall/fw_values.h"

#include <cctype>
#include <string>

#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"

bool fw_is_port(std::string_view s) {
    return sv_valid_range(s, 1, 65535);
}

bool fw_is_port_range(std::string_view s) {
    size_t colon = s.find(':');
    if (colon == std::string_view::npos)
        return fw_is_port(s);
    std::string_view a = s.substr(0, colon), b = s.substr(colon + 1);
    return fw_is_port(a) && fw_is_port(b) && std::stol(std::string(a)) <= std::stol(std::string(b));
}

bool fw_is_ifname(std::string_view s) {
    if (s.empty() || s.size() > 15 || s[0] == '-')  // never taken for an option
        return false;
    for (char c : s)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' || c == '+'))
            return false;
    return true;
}

bool fw_is_mac(std::string_view s) {
    if (s.size() != 17)
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool sep = i % 3 == 2;
        if (sep ? s[i] != ':' : !isxdigit(static_cast<unsigned char>(s[i])))
            return false;
    }
    return true;
}

bool fw_is_source(std::string_view s) {
    size_t slash = s.find('/');
    if (slash == std::string_view::npos)
        return sv_valid_ipaddr(s);
    return sv_valid_ipaddr(s.substr(0, slash)) && sv_valid_range(s.substr(slash + 1), 0, 32);
}

bool fw_is_quoted_text(std::string_view s, size_t max_size) {
    if (s.empty() || s.size() > max_size)
        return false;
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

std::vector<std::string_view> fw_fields(std::string_view entry, size_t max) {
    std::vector<std::string_view> fields;
    fields.reserve(max);
    size_t pos = 0;
    while (fields.size() < max) {
        size_t sep = entry.find('>', pos);
        fields.push_back(entry.substr(pos, sep == std::string_view::npos ? std::string_view::npos : sep - pos));
        if (sep == std::string_view::npos)
            break;
        pos = sep + 1;
    }
    return fields;
}
