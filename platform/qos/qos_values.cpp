/*
 * Turns setting texts into numbers, or refuses them, before they become words of a command. The
 * numeric checks share one bounded digit reader, so a text out of range gives nullopt and not a
 * partial number. The name and network checks only answer yes or no and leave the text to the
 * caller.
 */
#include "platform/qos/qos_values.h"

#include "platform/qos/qos_levels.h"
#include "platform/utils/ipv4.h"

namespace {

// The loop relies on the range check before it and tests no character itself: "808" builds 8, 80,
// 808.
std::optional<long> digits(std::string_view text, long high) {
    if (!sv_valid_range(text, 0, high))
        return std::nullopt;
    long v = 0;
    for (char c : text) v = v * 10 + (c - '0');
    return v;
}

}  // namespace

const QosLevel *qos_level_of(int level) {
    for (const QosLevel &l : QOS_LEVELS)
        if (l.level == level)
            return &l;
    return nullptr;
}

std::optional<int> qos_level(std::string_view text) {
    std::optional<long> v = digits(text, 1000);
    // Being in range is not enough, the number must also be listed in QOS_LEVELS. The bound of
    // 1000 keeps the cast to int lossless.
    if (!v || !qos_level_of(static_cast<int>(*v)))
        return std::nullopt;
    return static_cast<int>(*v);
}

std::optional<int> qos_rate(std::string_view text) {
    std::optional<int> v = qos_client_rate(text);
    if (!v || *v == 0)
        return std::nullopt;
    return v;
}

std::optional<int> qos_client_rate(std::string_view text) {
    std::optional<long> v = digits(text, QOS_RATE_MAX);
    if (!v)
        return std::nullopt;
    return static_cast<int>(*v);
}

std::optional<std::pair<int, int>> qos_port_range(std::string_view text) {
    size_t colon = text.find(':');
    std::optional<long> first = digits(text.substr(0, colon), 65535);
    // Without a colon the first part was the whole text, so "80" gives 80 and 80.
    std::optional<long> last = colon == std::string_view::npos ? first : digits(text.substr(colon + 1), 65535);
    if (!first || !last || *first > *last)
        return std::nullopt;
    return std::pair<int, int>(static_cast<int>(*first), static_cast<int>(*last));
}

bool qos_word(std::string_view text) {
    if (text.empty() || text.size() > QOS_WORD_MAX || text[0] == '-')
        return false;
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '+' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

bool qos_ipv4_net(std::string_view text) {
    size_t slash = text.find('/');
    if (!sv_valid_ipaddr(text.substr(0, slash)))
        return false;
    return slash == std::string_view::npos || sv_valid_range(text.substr(slash + 1), 0, 32);
}
