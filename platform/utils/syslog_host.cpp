/*
 * Cuts the text at its first colon and checks the host and port parts separately.
 */
#include "platform/utils/syslog_host.h"

#include "platform/utils/ipv4.h"
#include "platform/utils/netnames.h"

bool valid_syslog_host(std::string_view text) {
    const size_t colon = text.find(':');
    // Without a colon, npos makes this the whole text.
    const std::string_view host = text.substr(0, colon);
    if (colon != std::string_view::npos && !sv_valid_range(text.substr(colon + 1), 1, 65535)) return false;
    return sv_valid_ipaddr(host) || valid_hostname(host);
}
