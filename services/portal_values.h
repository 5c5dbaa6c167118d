// Values of the captive portal gateways' files (wifidog, nodogsplash),
// checked by kind before they are written.
//
// Both daemons read "Keyword value" lines and blocks ("NAME {" ... "}"), so a
// value with a line break, a quote, a brace or a backslash could end its line
// or its block and add a directive ("FirewallRule allow to 0.0.0.0/0"). Such
// a value is left out whole with a log line naming the setting (never the
// value: passwords are among them); the daemon's own default applies.
#pragma once

#include <span>
#include <string_view>

#include "platform/utils/conf_writer.h"

enum class PortalValue {
    Word,     // one word of printable characters, no quote, brace or backslash
    Text,     // such words separated by single blanks (names shown to users)
    Path,     // a Word starting with '/'
    Number,   // decimal digits, at most 9
    Port,     // 1-65535
    Ifname,   // an interface name
    Host,     // a host name or a dotted IPv4 address
    Address,  // a dotted IPv4 address
    MacList,  // hardware addresses separated by commas (blanks around them allowed)
};

bool portal_value_ok(PortalValue kind, std::string_view value);

// "directive value" when value is of its kind; an empty value writes nothing
// (the daemon's default), any other invalid value is logged under the file's
// facility, naming what, and left out. True when the line was written.
bool portal_line(ConfFile &conf, const char *directive, std::string_view value, PortalValue kind, const char *what);

// A line fed by one setting.
struct PortalRow {
    const char *setting;
    const char *directive;
    PortalValue kind;
    const char *fallback = nullptr;  // the value when the setting is absent
    const char *unless = nullptr;    // this value writes no line
};
void portal_rows(ConfFile &conf, std::span<const PortalRow> rows);
