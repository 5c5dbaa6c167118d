// The settings store, through the real nvram command inside.
#include <gtest/gtest.h>

#include "tests/harness/sandbox.h"

namespace harness {

void Sandbox::seed(const std::map<std::string, std::string> &settings) const {
    if (settings.empty()) return;
    std::vector<std::string> argv = {"nvram", "set"};
    for (const auto &[key, value] : settings) {
        if (key.empty() || key.find('=') != std::string::npos) {
            ADD_FAILURE() << "sandbox: \"" << key << "\" is not a setting name";
            return;
        }
        argv.push_back(key + "=" + value);
    }
    RunResult r = run(argv);
    if (r.status != 0)
        ADD_FAILURE() << "sandbox: nvram set failed (status " << r.status << "): " << r.err;
}

namespace {

// nvram get prints the value and a newline, and nothing for an absent key.
RunResult get(const Sandbox &sandbox, const std::string &key) {
    RunResult r = sandbox.run({"nvram", "get", key});
    if (r.status != 0 && !r.err.empty())
        ADD_FAILURE() << "sandbox: nvram get " << key << " failed (status " << r.status
                      << "): " << r.err;
    return r;
}

}  // namespace

std::string Sandbox::setting(const std::string &key) const {
    std::string value = get(*this, key).out;
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

bool Sandbox::has_setting(const std::string &key) const {
    return !get(*this, key).out.empty();
}

}  // namespace harness
