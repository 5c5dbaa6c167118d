/*
 * Collects hostapd configuration text in one string, with methods that return the object so calls
 * can be chained. Text passed to add gains a newline and raw adds none; neither checks its input.
 * Settings go through line, which cuts the value and hands the result to add. The number and
 * network name functions check their value first and then use these methods.
 */
#include "wireless/hostapd_text.h"

#include <cctype>

#include "platform/utils/log.h"
#include "platform/utils/strings.h"

namespace {

// The length is given because the view would otherwise end before the NUL, and a NUL in a value
// would go unnoticed.
constexpr std::string_view LINE_ENDS("\r\n\0", 3);
constexpr size_t SSID_MAX = 32;

bool is_integer(std::string_view v) {
    if (!v.empty() && v[0] == '-') v.remove_prefix(1);
    // A lone minus sign is empty by now and is refused.
    if (v.empty()) return false;
    for (char c : v)
        if (!isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool printable(std::string_view v) {
    for (unsigned char c : v)
        if (c < 0x20 || c >= 0x7f) return false;
    return true;
}

}  // namespace

HostapdText &HostapdText::add(std::string_view line) {
    text.append(line);
    text += '\n';
    return *this;
}

HostapdText &HostapdText::line(std::string_view directive, std::string_view value, const char *what) {
    const size_t end = value.find_first_of(LINE_ENDS);
    if (end != std::string_view::npos) {
        vl_loginfo("hostapd", "%s holds a line break, cut there", what);
        value = value.substr(0, end);
    }
    std::string out(directive);
    out += '=';
    out.append(value);
    return add(out);
}

HostapdText &HostapdText::raw(std::string_view user_text) {
    text.append(user_text);
    return *this;
}

void hostapd_number_line(HostapdText &f, std::string_view directive, std::string_view value, const char *what) {
    if (value.empty()) return;
    if (!is_integer(value)) {
        vl_loginfo("hostapd", "%s is no number, left out", what);
        return;
    }
    f.line(directive, value, what);
}

void hostapd_ssid_line(HostapdText &f, std::string_view ssid, const char *what) {
    if (ssid.size() > SSID_MAX) {
        vl_loginfo("hostapd", "%s is longer than %zu bytes, cut there", what, SSID_MAX);
        ssid = ssid.substr(0, SSID_MAX);
    }
    // The test runs on the shortened name, byte by byte, so a UTF-8 letter leads to the hex form.
    if (printable(ssid)) {
        f.line("ssid", ssid, what);
        return;
    }
    std::string hex;
    for (unsigned char c : ssid) hex += vl_sprintf("%02x", c);
    f.add("ssid2=" + hex);
}
