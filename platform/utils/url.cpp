/*
 * Encodes byte by byte, so a multi-byte UTF-8 character becomes several escapes.
 */
#include "platform/utils/url.h"

#include <cctype>

#include "platform/utils/strings.h"

std::string url_encode(std::string_view value) {
    std::string out;
    // unsigned char keeps high bytes non-negative: 0xE9 gives "%E9".
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += static_cast<char>(c);
        else
            out += vl_sprintf("%%%02X", c);
    }
    return out;
}
