/*
 * Thin wrappers over klogctl, settimeofday, sethostname and setdomainname that reduce each result
 * to 0 or -1 and leave errno as the call set it.
 */
#include "platform/utils/kernel_settings.h"

#include <sys/klog.h>
#include <sys/time.h>
#include <unistd.h>

namespace {
constexpr int KLOG_CONSOLE_LEVEL = 8;  // SYSLOG_ACTION_CONSOLE_LEVEL
}

int set_console_loglevel(int level) {
    return klogctl(KLOG_CONSOLE_LEVEL, nullptr, level) == 0 ? 0 : -1;
}

int set_system_time(time_t seconds) {
    const timeval tv{seconds, 0};
    return settimeofday(&tv, nullptr) == 0 ? 0 : -1;
}

int set_host_name(std::string_view name) {
    // The length goes along with the pointer, so the view needs no terminating null.
    return sethostname(name.data(), name.size()) == 0 ? 0 : -1;
}

int set_domain_name(std::string_view name) {
    return setdomainname(name.data(), name.size()) == 0 ? 0 : -1;
}
