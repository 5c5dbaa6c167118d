// The file "/.harness/shims/NAME" that tells the recording shim NAME how to
// behave: "status=N", "run_real=0|1" and one "env=VAR" line per variable to
// record.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/harness/sandbox.h"

namespace harness {

inline std::string format_shim(const Shim &how) {
    std::string text = "status=" + std::to_string(how.status) + "\n";
    text += std::string("run_real=") + (how.run_real ? "1" : "0") + "\n";
    for (const auto &name : how.env) text += "env=" + name + "\n";
    return text;
}

inline Shim parse_shim(const std::string &text) {
    Shim how;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string_view key(line.data(), eq);
        std::string value = line.substr(eq + 1);
        if (key == "status") how.status = std::atoi(value.c_str());
        else if (key == "run_real") how.run_real = value == "1";
        else if (key == "env") how.env.push_back(value);
    }
    return how;
}

}  // namespace harness
