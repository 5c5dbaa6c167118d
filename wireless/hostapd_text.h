// The text of a hostapd configuration file, line by line.
//
// hostapd reads "directive=value" and takes the value up to the end of the
// line as it stands, so a value never carries a line break into the file:
// line() cuts it at the first CR, LF or NUL and logs that once, naming the
// setting (never the value, which may be a key). The methods are those of the
// platform's line writer for daemon files, which this becomes once that
// writer is in the platform.
#pragma once

#include <string>
#include <string_view>

struct HostapdText {
    std::string text{};

    // A line of the program's own text (fixed words and checked values).
    HostapdText &add(std::string_view line);
    // "directive=value", value cut where it would break the line.
    HostapdText &line(std::string_view directive, std::string_view value, const char *what);
    // The user's own configuration text, as given: that is what the setting is for.
    HostapdText &raw(std::string_view user_text);
};

// "directive=value" only when value is a decimal integer (a leading '-'
// allowed); a setting holding anything else is left out with a log line
// naming it, so hostapd still accepts the file. An empty value is left out
// silently (hostapd's own default applies).
void hostapd_number_line(HostapdText &f, std::string_view directive, std::string_view value, const char *what);

// The network name line: "ssid=NAME" for printable text, otherwise hostapd's
// hex form "ssid2=6e616d65", which carries any bytes. A name longer than the
// 32 bytes 802.11 carries is cut to 32 (logged).
void hostapd_ssid_line(HostapdText &f, std::string_view ssid, const char *what);
