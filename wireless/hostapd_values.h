// hostapd files through the platform's line writer (hostapd_line grammar):
// the value forms that need more than "directive=value".
#pragma once

#include <string_view>

#include "platform/utils/conf_writer.h"

// A new hostapd file: cut values are logged under "hostapd".
inline ConfFile hostapd_file() { return ConfFile{"hostapd", hostapd_line}; }

// "directive=value" only when value is a decimal integer (a leading '-'
// allowed); a setting holding anything else is left out with a log line
// naming it, so hostapd still accepts the file. An empty value is left out
// silently (hostapd's own default applies).
void hostapd_number_line(ConfFile &f, std::string_view directive, std::string_view value, const char *what);

// The network name line: "ssid=NAME" for printable text, otherwise hostapd's
// hex form "ssid2=6e616d65", which carries any bytes. A name longer than the
// 32 bytes 802.11 carries is cut to 32 (logged).
void hostapd_ssid_line(ConfFile &f, std::string_view ssid, const char *what);
