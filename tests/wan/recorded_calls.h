// Recorded shim calls as one line each, for tables of expected command lines.
#pragma once

#include <string>
#include <vector>

#include "tests/harness/sandbox.h"

namespace wan_test {

// "ARG ARG ... |" and then " NAME=value" for each recorded variable that was
// set. env_count: how many variables the shim records (they end each call).
inline std::vector<std::string> call_lines(const harness::Sandbox &sb, const std::string &name, size_t env_count) {
    std::vector<std::string> lines;
    for (const std::vector<std::string> &call : sb.calls(name)) {
        std::string line;
        size_t args = call.size() >= env_count ? call.size() - env_count : 0;
        for (size_t i = 0; i < args; ++i) line += (i ? " " : "") + call[i];
        line += " |";
        for (size_t i = args; i < call.size(); ++i)
            if (call[i].find('=') != std::string::npos) line += " " + call[i];
        lines.push_back(line);
    }
    return lines;
}

}  // namespace wan_test
