// Debian's hostapd as the judge of generated hostapd files.
//
// The firmware's hostapd knows items that Debian's 2.10 build does not; the
// generated file keeps them, and the judge removes exactly these before
// parsing. Any other item hostapd rejects is a fault of the writer.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "tests/harness/sandbox.h"

namespace wifi_test {

struct DroppedItem {
    const char *item;  // directive; a leading '*' matches any directive ending in the rest
    const char *reason;
};

inline constexpr DroppedItem HOSTAPD_DROPS[] = {
    {"noscan", "the firmware's build can skip the 20/40 MHz coexistence scan"},
    {"dynamic_ht40", "the firmware's build switches between 20 and 40 MHz on overlapping networks"},
    {"no_country_ie", "the firmware's build can leave the country element out of beacons"},
    {"frequency", "the firmware's build takes the channel also in MHz"},
    {"*_idx_freq", "the firmware's build takes the wide channel's centres in MHz"},
    {"signal_connect", "the firmware's build admits stations by signal strength"},
    {"signal_stay", "... and drops them below a signal"},
    {"signal_poll_time", "... polled at this interval"},
    {"signal_strikes", "... after this many weak polls"},
    {"apup", "the firmware's build has the access point bring up WDS peers itself"},
    {"require_he", "the firmware's build can refuse stations without 802.11ax"},
};

inline bool dropped(std::string_view directive) {
    for (const DroppedItem &d : HOSTAPD_DROPS) {
        std::string_view item = d.item;
        if (item.front() == '*' ? directive.ends_with(item.substr(1)) : directive == item) return true;
    }
    return false;
}

// The file without the dropped items.
inline std::string without_dropped(const std::string &conf) {
    std::istringstream in(conf);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && dropped(std::string_view(line).substr(0, eq))) continue;
        out += line + "\n";
    }
    return out;
}

// hostapd's verdict on the file at path inside the sandbox: "" when it parsed
// the whole file and went on to the driver (which this kernel does not have),
// else everything hostapd printed.
inline std::string hostapd_verdict(const harness::Sandbox &sb, const std::string &path) {
    std::optional<std::string> conf = sb.read(path);
    if (!conf) return "no file " + path;
    const std::string judged = "/tmp/.judged.conf";
    sb.write(judged, without_dropped(*conf), 0600);
    harness::RunResult r = sb.run({"timeout", "20", "hostapd", judged});
    const std::string said = r.out + r.err;
    const bool clean = said.find("Failed to initialize driver 'nl80211'") != std::string::npos &&
                       said.find("Line ") == std::string::npos && said.find("errors found") == std::string::npos;
    return clean ? "" : said + "\n--- judged file ---\n" + without_dropped(*conf);
}

}  // namespace wifi_test
