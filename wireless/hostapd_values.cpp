/*
 * Writes numbers and network names into a ConfFile in a form hostapd can parse. Each value is
 * checked before it reaches the file, and log messages carry the setting's name rather than its
 * content.
 */
#include "wireless/hostapd_values.h"

#include <cctype>
#include <string>

#include "platform/utils/log.h"
#include "platform/utils/strings.h"

namespace {

constexpr size_t SSID_MAX = 32;

bool is_integer(std::string_view v) {
    if (!v.empty() && v[0] == '-') v.remove_prefix(1);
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

void hostapd_number_line(ConfFile &f, std::string_view directive, std::string_view value, const char *what) {
    if (value.empty()) return;
    // -5 passes, while +5, a lone minus sign or a number with a space does not.
    if (!is_integer(value)) {
        vl_loginfo("hostapd", "%s is no number, left out", what);
        return;
    }
    f.line(directive, value, what);
}

void hostapd_ssid_line(ConfFile &f, std::string_view ssid, const char *what) {
    if (ssid.size() > SSID_MAX) {
        vl_loginfo("hostapd", "%s is longer than %zu bytes, cut there", what, SSID_MAX);
        // The cut counts bytes and may split a UTF-8 character; the remaining bytes then go out as
        // hex.
        ssid = ssid.substr(0, SSID_MAX);
    }
    if (printable(ssid)) {
        f.line("ssid", ssid, what);
        return;
    }
    std::string hex;
    // Two digits per byte: né in UTF-8 becomes 6ec3a9.
    for (unsigned char c : ssid) hex += vl_sprintf("%02x", c);
    f.add("ssid2=" + hex);
}
