// What the boot tests share: the shipped factory defaults placed in a sandbox.
#pragma once

#include <dirent.h>

#include <string>

#include "platform/utils/files.h"
#include "tests/harness/sandbox.h"

namespace boot_test {

inline const std::string SHIPPED_DEFAULTS = std::string(VELMAR_SOURCE_DIR) + "/data/defaults";

// Copies every shipped data/defaults/*.conf to /etc/velmar/defaults inside.
inline void install_shipped_defaults(const harness::Sandbox &sb) {
    DIR *d = opendir(SHIPPED_DEFAULTS.c_str());
    ASSERT_NE(d, nullptr) << SHIPPED_DEFAULTS;
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() < 6 || name.substr(name.size() - 5) != ".conf") continue;
        auto text = read_file((SHIPPED_DEFAULTS + "/" + name).c_str());
        ASSERT_TRUE(text) << name;
        sb.write("/etc/velmar/defaults/" + name, *text);
    }
    closedir(d);
}

}  // namespace boot_test
