// Runs a host program (the launcher) and collects what it printed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/sandbox.h"

namespace harness {

// Runs argv (argv[0] a path), feeding it input; status as in RunResult, -1
// when it could not be started (err says why).
RunResult run_host(const std::vector<std::string> &argv, std::string_view input = "");

}  // namespace harness
