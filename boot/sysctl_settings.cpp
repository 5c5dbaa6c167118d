// sysctl_config and sysctl_cleanup: the user's kernel tunables, one setting
// per tunable of the platform's list (platform/utils/sysctl_tunables.h).
#include <string>

#include "boot/boot.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/files.h"
#include "platform/utils/sysctl_tunables.h"

namespace {

constexpr const char *LOG_FACILITY = "sysctl";

void write_tunable(const char *dir, const char *key, const char *file, int) {
    if (!dir) return;
    const std::string value = first_line_of(nvram_safe_get(key), LOG_FACILITY, key);
    if (value.empty()) return;
    writeproc((std::string(dir) + "/" + file).c_str(), value.c_str());
}

void forget_tunable(const char *dir, const char *key, const char *, int) {
    if (dir) nvram_unset(key);
}

}  // namespace

void start_sysctl_config() { sysctl_apply(0, write_tunable); }
void start_sysctl_cleanup() { sysctl_apply(1, forget_tunable); }
