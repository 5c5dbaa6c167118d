/*
 * Lists are split into words, filtered and joined again, while single values are accepted whole or
 * refused. The two list functions share one filter and differ only in the validity test they hand
 * to it. No state is kept between calls, and only the range check reads a setting itself.
 */
#include "wan/ipv6_values.h"

#include <cctype>

#include "platform/nvram/nvram.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netaddr.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"

namespace wan {

namespace {

std::string checked_list(std::string_view list, bool (*valid)(std::string_view), const char *facility,
                         const char *what) {
    std::string kept;
    size_t dropped = 0;
    for (const std::string &word : foreach_words(list, " \t\r\n")) {
        if (!valid(word)) {
            ++dropped;
            continue;
        }
        kept += (kept.empty() ? "" : " ") + word;
    }
    // One line gives the number of dropped words; the words themselves are not logged.
    if (dropped)
        vl_loginfo(facility, "%s: dropped %zu entries that are not what they should be", what, dropped);
    return kept;
}

}  // namespace

std::string ipv6_address_list(std::string_view list, const char *facility, const char *what) {
    return checked_list(list, valid_ipv6, facility, what);
}

std::string domain_name_list(std::string_view list, const char *facility, const char *what) {
    return checked_list(list, valid_hostname, facility, what);
}

std::optional<std::string> hex_byte_pairs(std::string_view hex) {
    if (hex.empty() || hex.size() % 2)
        return std::nullopt;
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        // The even length checked above keeps hex[i + 1] inside the text. The casts are needed
        // because isxdigit is undefined for negative char values.
        if (!isxdigit(static_cast<unsigned char>(hex[i])) || !isxdigit(static_cast<unsigned char>(hex[i + 1])))
            return std::nullopt;
        if (i)
            out += ':';
        out.append(hex.substr(i, 2));
    }
    return out;
}

std::string colon_hex_bytes(std::string_view bytes) {
    std::string out;
    // The unsigned loop variable keeps a high byte at two digits: 0x0a 0xff gives ":0A:FF", where
    // a signed char would print FFFFFFFF.
    for (unsigned char c : bytes) out += vl_sprintf(":%02X", c);
    return out;
}

std::optional<int> setting_in_range(const char *key, int low, int high) {
    const char *value = nvram_safe_get(key);
    if (!sv_valid_range(value, low, high))
        return std::nullopt;
    return nvram_geti(key);
}

}  // namespace wan
