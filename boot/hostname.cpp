// hostname: the kernel's host and domain names from the settings.
#include "boot/boot.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/kernel_settings.h"
#include "platform/utils/log.h"

namespace {
constexpr const char *LOG_FACILITY = "hostname";
constexpr const char *DEFAULT_HOST_NAME = "velmar";
}  // namespace

void start_hostname() {
    std::string host = first_line_of(nvram_safe_get("router_name"), LOG_FACILITY, "router_name");
    // The host name has a fallback, so an empty router_name still names the machine.
    if (host.empty()) host = DEFAULT_HOST_NAME;
    if (set_host_name(host) != 0) vl_loginfo(LOG_FACILITY, "cannot set the host name");

    const std::string domain = first_line_of(nvram_safe_get("wan_domain"), LOG_FACILITY, "wan_domain");
    // The domain has no fallback: an empty wan_domain leaves the kernel's current domain name
    // untouched. A host name failure above is only logged and does not prevent this step.
    if (!domain.empty() && set_domain_name(domain) != 0)
        vl_loginfo(LOG_FACILITY, "cannot set the domain name");
}
