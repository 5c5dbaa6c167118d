/*
 * Checks the captive portal settings by kind and writes the accepted ones as directive lines.
 * portal_rows walks a table of settings and hands each value to portal_line, which asks
 * portal_value_ok whether it may be written. A value reaches the ConfFile unchanged or not at all,
 * since the checks judge and never repair. No state is kept between calls, so lines are written in
 * the order of the rows and calls.
 */
#include "services/portal_values.h"

#include <string>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"

namespace {

constexpr size_t LONGEST = 255;

// Takes an unsigned char so that bytes from 0x80 up, as in UTF-8 names, pass; as negative signed
// values they would fall under the 0x20 test.
bool word_byte(unsigned char c) {
    if (c <= 0x20 || c == 0x7f) return false;
    return c != '"' && c != '\'' && c != '{' && c != '}' && c != '\\';
}

bool word(std::string_view v) {
    if (v.empty() || v.size() > LONGEST || v.front() == '#') return false;
    for (unsigned char c : v)
        if (!word_byte(c)) return false;
    return true;
}

// "My Cafe" passes, while the same name with two blanks inside or one at an end is refused. A tab
// fails in word_byte.
bool text(std::string_view v) {
    if (v.empty() || v.size() > LONGEST || v.front() == '#' || v.front() == ' ' || v.back() == ' ') return false;
    if (v.find("  ") != std::string_view::npos) return false;
    for (unsigned char c : v)
        if (c != ' ' && !word_byte(c)) return false;
    return true;
}

bool mac_list(std::string_view v) {
    std::vector<std::string> macs = foreach_words(v, ", ");
    // Without this test a value made only of separators would pass, as the loop would find nothing
    // to refuse.
    if (macs.empty()) return false;
    for (const std::string &mac : macs)
        if (!valid_mac(mac)) return false;
    return true;
}

const char *kind_name(PortalValue kind) {
    switch (kind) {
    case PortalValue::Word: return "single word";
    case PortalValue::Text: return "one-line text";
    case PortalValue::Path: return "path";
    case PortalValue::Number: return "number";
    case PortalValue::Port: return "port";
    case PortalValue::Ifname: return "interface name";
    case PortalValue::Host: return "host name or address";
    case PortalValue::Address: return "address";
    case PortalValue::MacList: return "list of hardware addresses";
    }
    return "value";
}

}  // namespace

bool portal_value_ok(PortalValue kind, std::string_view v) {
    switch (kind) {
    case PortalValue::Word: return word(v);
    case PortalValue::Text: return text(v);
    case PortalValue::Path: return word(v) && v.front() == '/';
    // The length test also stops zero padding: 0000000001 is in range but has ten characters.
    case PortalValue::Number: return v.size() <= 9 && sv_valid_range(v, 0, 999999999);
    case PortalValue::Port: return sv_valid_range(v, 1, 65535);
    case PortalValue::Ifname: return valid_ifname(v);
    case PortalValue::Host: return sv_valid_ipaddr(v) || valid_hostname(v);
    case PortalValue::Address: return sv_valid_ipaddr(v);
    case PortalValue::MacList: return mac_list(v);
    }
    return false;
}

bool portal_line(ConfFile &conf, const char *directive, std::string_view value, PortalValue kind, const char *what) {
    if (value.empty()) return false;
    if (!portal_value_ok(kind, value)) {
        vl_loginfo(conf.facility, "%s is no valid %s, %s left out", what, kind_name(kind), directive);
        return false;
    }
    conf.line(directive, value, what);
    return true;
}

void portal_rows(ConfFile &conf, std::span<const PortalRow> rows) {
    for (const PortalRow &row : rows) {
        std::string_view value = nvram_default_get(row.setting, row.fallback);
        // Compared after the fallback is applied, so a fallback equal to unless writes no line
        // either.
        if (row.unless && value == row.unless) continue;
        portal_line(conf, row.directive, value, row.kind, row.setting);
    }
}
