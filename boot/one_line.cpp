/*
 * Keeps a multi-line value from spilling extra lines into its target.
 */
#include "boot/one_line.h"

#include "platform/utils/log.h"

std::string first_line_of(std::string_view value, const char *facility, const char *what) {
    // The explicit length 3 keeps the NUL in the search set.
    const size_t end = value.find_first_of(std::string_view("\r\n\0", 3));
    if (end == std::string_view::npos) return std::string(value);
    vl_loginfo(facility, "%s holds a line break; only its first line is used", what);
    return std::string(value.substr(0, end));
}
