/*
 * Picks the host and domain names from a main setting or its fallback, checks each and applies it.
 * The two are independent: a bad host name does not stop the domain name.
 */
#include "platform/utils/host_domain.h"

#include "platform/nvram/nvram.h"
#include "platform/utils/kernel_settings.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"

namespace {

const char *first_set(const char *key, const char *fallback) {
    const char *value = nvram_safe_get(key);
    // The fallback serves only an empty setting; an invalid one is not replaced by it.
    return *value ? value : nvram_safe_get(fallback);
}

}  // namespace

void set_host_domain_name() {
    const char *host = first_set("wan_hostname", "router_name");
    const char *domain = first_set("wan_domain", "wan_get_domain");
    if (*host && valid_hostname(host))
        set_host_name(host);
    else if (*host)
        vl_loginfo("hostname", "host name setting is no valid name, not applied");
    if (*domain && valid_hostname(domain))
        set_domain_name(domain);
    else if (*domain)
        vl_loginfo("hostname", "domain name setting is no valid name, not applied");
}
