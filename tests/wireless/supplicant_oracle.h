// Debian's wpa_supplicant as the judge of generated station files.
//
// The firmware's wpa_supplicant knows network fields that Debian's 2.10
// build does not; the generated file keeps them, and the judge removes
// exactly these before parsing. Any other line wpa_supplicant reports is a
// fault of the writer.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "tests/harness/sandbox.h"
#include "tests/wireless/hostapd_oracle.h"

namespace wifi_test {

inline constexpr DroppedItem SUPPLICANT_DROPS[] = {
    {"disable_he", "the firmware's build can keep a station off 802.11ax"},
    {"smps", "the firmware's build sets a station's spatial multiplexing power save"},
    {"htmode", "the firmware's build takes a mesh or ad-hoc cell's HT mode by name"},
    {"noscan", "the firmware's build joins a mesh without scanning first"},
    {"he", "the firmware's build starts a mesh or ad-hoc cell with 802.11ax (Debian's has no such field)"},
};

// The directive of a file line: the text before '=', leading blanks dropped.
inline std::string_view supplicant_directive(std::string_view line) {
    const size_t start = line.find_first_not_of(" \t");
    const size_t eq = line.find('=');
    if (start == std::string_view::npos || eq == std::string_view::npos || eq < start) return {};
    return line.substr(start, eq - start);
}

inline std::string supplicant_without_dropped(const std::string &conf) {
    std::istringstream in(conf);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        const std::string_view directive = supplicant_directive(line);
        bool drop = false;
        for (const DroppedItem &d : SUPPLICANT_DROPS) drop = drop || directive == d.item;
        if (!drop) out += line + "\n";
    }
    return out;
}

// wpa_supplicant's verdict on the file at path inside the sandbox: "" when
// it read the whole file and went on to the driver (which this kernel does
// not have), else everything it printed. Debian's own binary, also where a
// test records calls of "wpa_supplicant".
inline std::string supplicant_verdict(const harness::Sandbox &sb, const std::string &path) {
    std::optional<std::string> conf = sb.read(path);
    if (!conf) return "no file " + path;
    const std::string judged = "/tmp/.judged_supplicant.conf";
    sb.write(judged, supplicant_without_dropped(*conf), 0600);
    harness::RunResult r = sb.run({"timeout", "20", "/usr/sbin/wpa_supplicant", "-D", "nl80211", "-i", "wlan0", "-c", judged});
    const std::string said = r.out + r.err;
    const bool clean = said.find("Failed to initialize driver 'nl80211'") != std::string::npos &&
                       said.find("Line ") == std::string::npos && said.find("Failed to read or parse") == std::string::npos;
    return clean ? "" : said + "\n--- judged file ---\n" + supplicant_without_dropped(*conf);
}

}  // namespace wifi_test
