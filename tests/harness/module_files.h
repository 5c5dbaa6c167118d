// Kernel modules in the sandbox, which loads none: module files laid into the
// running kernel's module tree for insmod to find, the modules the kernel
// shows as loaded, and which module files the recorded insmod was run for.
#pragma once

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <string>
#include <vector>

#include "tests/harness/sandbox.h"

namespace harness {

inline std::string module_tree() {
    utsname u{};
    uname(&u);
    return std::string("/lib/modules/") + u.release + "/kernel/velmar";
}

inline void fixture_modules(const Sandbox &sb, const std::vector<std::string> &names) {
    for (const auto &m : names) sb.write(module_tree() + "/" + m + ".ko", "");
}

// A tmpfs over /sys/module with a folder for each name: what the kernel shows
// as loaded (the host's own modules no longer count).
inline void loaded_modules(const Sandbox &sb, const std::vector<std::string> &names) {
    std::string script = "mountpoint -q /sys/module || mount -t tmpfs none /sys/module";
    for (const auto &m : names) script += " && mkdir -p /sys/module/" + m;
    RunResult r = sb.sh(script);
    ASSERT_EQ(r.status, 0) << r.err;
}

// The module names insmod was run for (from the module files' paths).
inline std::vector<std::string> inserted(const Sandbox &sb) {
    std::vector<std::string> names;
    const std::string tree = module_tree() + "/";
    for (const std::vector<std::string> &argv : sb.calls("insmod"))
        names.push_back(argv.size() == 1 && argv[0].rfind(tree, 0) == 0
                            ? argv[0].substr(tree.size(), argv[0].size() - tree.size() - 3)
                            : "?");
    return names;
}

}  // namespace harness
