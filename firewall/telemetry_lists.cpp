// Address lists of the telemetry services that access restrictions can
// block. Kept short and limited to networks registered to the vendor; the
// DNS server's own telemetry switches (dnsmasq_*_telemetry) block by name.
#include <cstring>
#include <iterator>

#include "firewall/restrictions.h"

namespace {

constexpr TelemetryBlock WINDOWS_TELEMETRY[] = {
    {64, 4, 54, 0, 24},     {65, 52, 100, 0, 24},   {65, 55, 252, 0, 24},   {65, 55, 108, 0, 24},
    {134, 170, 30, 0, 24},  {134, 170, 115, 0, 24}, {134, 170, 185, 0, 24}, {137, 116, 81, 0, 24},
    {157, 56, 106, 0, 24},  {157, 56, 96, 0, 24},   {191, 232, 139, 0, 24}, {207, 46, 101, 0, 24},
    {207, 46, 7, 0, 24},    {207, 68, 166, 0, 24},
};

const TelemetryList LISTS[] = {
    {"windows-telemetry", WINDOWS_TELEMETRY, std::size(WINDOWS_TELEMETRY), false, "dnsmasq_ms_telemetry"},
    {"ad-telemetry", nullptr, 0, false, nullptr},
    {"ubnt-telemetry", nullptr, 0, true, "dnsmasq_ubnt_telemetry"},
};

}  // namespace

const TelemetryList *find_telemetry_list(const std::string &name) {
    for (const TelemetryList &list : LISTS)
        if (name == list.name)
            return &list;
    return nullptr;
}
