/*
 * Formats packet marks as text from one table of bit fields. A number is checked against its
 * field's maximum and then shifted into place, so it cannot spill into a neighbouring field; what
 * does not fit gives an empty string.
 */
#include "platform/qos/qos_marks.h"

#include <cstring>

#include "platform/utils/strings.h"

namespace {

struct MarkField {
    const char *service;
    unsigned shift;
    unsigned long max;
};

constexpr MarkField FIELDS[] = {
    {"QOS", 8, QOS_LEVEL_MAX},
    {"FORWARD", 24, 15},
    {"HOTSPOT", 28, 15},
};
constexpr const MarkField &QOS_FIELD = FIELDS[0];

unsigned long mask_of(const MarkField &f) {
    return f.max << f.shift;
}

// Level 30 in the QOS field is 30 << 8 = 0x1e00 under the mask 4095 << 8, giving "0x1e00/0xfff00".
// Zero is accepted and gives "0x0" with the mask.
std::string mark_text(const MarkField &f, long n) {
    if (n < 0 || static_cast<unsigned long>(n) > f.max)
        return "";
    return vl_sprintf("0x%lx/0x%lx", static_cast<unsigned long>(n) << f.shift, mask_of(f));
}

}  // namespace

std::string qos_nfmark(int level) {
    return mark_text(QOS_FIELD, level);
}

std::string get_tcfmark(int level, int which) {
    if (level < 0 || level > QOS_LEVEL_MAX || (which != 1 && which != 2))
        return "";
    unsigned long value = static_cast<unsigned long>(level) << QOS_FIELD.shift;
    return vl_sprintf("0x%lx", which == 1 ? value : mask_of(QOS_FIELD));
}

std::string get_NFServiceMark(const char *service, long n) {
    for (const MarkField &f : FIELDS)
        if (service && strcmp(service, f.service) == 0)
            return mark_text(f, n);
    return "";
}
