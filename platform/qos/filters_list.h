// The services a device entry of the per-client shaping can name.
#pragma once

#include <cstdint>

// Protocol texts by index, as the records carry them.
inline constexpr const char *QOS_FILTER_PROTOCOLS[] = {"tcp", "udp", "both", "l7", "dpi", "p2p", "risk"};

struct QosFilter {
    const char *name;  // null ends the array
    uint16_t first, last;
    int proto;  // index into QOS_FILTER_PROTOCOLS
};

// The known services (platform/utils/service_catalog.h) whose protocol is one
// of QOS_FILTER_PROTOCOLS, as an array ended by a record without name; the
// caller releases it with free_filters.
QosFilter *get_filters_list();
void free_filters(QosFilter *filters);
