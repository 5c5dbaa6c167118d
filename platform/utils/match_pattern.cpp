/*
 * Cuts a field's value out of a text by searching for its first "$name:" marker; a value ends at
 * the next '$', so it cannot contain one itself.
 */
#include "platform/utils/match_pattern.h"

#include <string_view>

#include "platform/utils/strings.h"

std::string find_match_pattern(const char *name, const char *text, const char *def, size_t size) {
    std::string marker = std::string("$") + name + ":";
    std::string_view t(text ? text : "");
    size_t at = t.find(marker);
    if (at == std::string_view::npos)
        return vl_cut(def ? def : "", size);
    std::string_view value = t.substr(at + marker.size());
    size_t end = value.find('$');
    return vl_cut(value.substr(0, end), size);
}
