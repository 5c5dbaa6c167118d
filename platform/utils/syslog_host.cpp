#include "platform/utils/syslog_host.h"

#include <algorithm>
#include <cctype>

#include "platform/utils/ipv4.h"

namespace {

bool valid_host_name(std::string_view name) {
    return !name.empty() && name.size() <= 253 && name.front() != '-' && name.front() != '.' &&
           std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
}

}  // namespace

bool valid_syslog_host(std::string_view text) {
    const size_t colon = text.find(':');
    const std::string_view host = text.substr(0, colon);
    if (colon != std::string_view::npos && !sv_valid_range(text.substr(colon + 1), 1, 65535)) return false;
    return sv_valid_ipaddr(host) || valid_host_name(host);
}
