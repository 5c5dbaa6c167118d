/*
 * Builds a heap array of the catalogue services whose protocol text has an index in
 * QOS_FILTER_PROTOCOLS, in catalogue order, and releases it again.
 */
#include "platform/qos/filters_list.h"

#include <cstring>

#include "platform/utils/service_catalog.h"

namespace {

int protocol_index(const char *proto) {
    int i = 0;
    for (const char *p : QOS_FILTER_PROTOCOLS) {
        if (strcmp(p, proto) == 0)
            return i;
        ++i;
    }
    return -1;
}

}  // namespace

QosFilter *get_filters_list() {
    // One extra slot keeps room for the end record even when no service is skipped.
    QosFilter *out = new QosFilter[KNOWN_SERVICE_COUNT + 1];
    size_t n = 0;
    for (size_t i = 0; i < KNOWN_SERVICE_COUNT; ++i) {
        const KnownService &s = KNOWN_SERVICES[i];
        int proto = protocol_index(s.proto);
        if (proto >= 0)
            out[n++] = {s.name, static_cast<uint16_t>(s.first), static_cast<uint16_t>(s.last), proto};
    }
    out[n] = {nullptr, 0, 0, 0};
    return out;
}

// Must be delete[], to match the array new; null is harmless.
void free_filters(QosFilter *filters) {
    delete[] filters;
}
