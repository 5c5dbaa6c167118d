// Service definitions for the access restrictions: built-in ones and the
// user's own, as "$NAME:LLL:name$PROT:LLL:proto$PORT:LLL:port" texts (LLL the
// value's length in three digits) joined by "<&nbsp;>".
#include <cstdio>
#include <string>
#include <vector>

#include "firewall/restrictions.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/service_catalog.h"
#include "platform/utils/strings.h"

namespace {

constexpr const char *SEPARATOR = "<&nbsp;>";

std::string field(const char *marker, const std::string &value) {
    return vl_sprintf("$%s:%03zu:%s", marker, value.size(), value.c_str());
}

// The value of "$MARKER:LLL:" in def; false when the marker is missing or
// its length does not parse or does not fit.
bool read_field(const std::string &def, const char *marker, std::string &out) {
    std::string tag = std::string("$") + marker + ":";
    size_t at = def.find(tag);
    if (at == std::string::npos)
        return false;
    int len;
    if (sscanf(def.c_str() + at + tag.size(), "%3d:", &len) != 1 || len < 0)
        return false;
    size_t start = def.find(':', at + tag.size());
    if (start == std::string::npos || start + 1 + static_cast<size_t>(len) > def.size())
        return false;
    out = def.substr(start + 1, static_cast<size_t>(len));
    return true;
}

}  // namespace

std::string get_filter_services() {
    std::string text;
    for (size_t i = 0; i < KNOWN_SERVICE_COUNT; ++i) {
        const KnownService &svc = KNOWN_SERVICES[i];
        std::string ports = svc.first || svc.last ? vl_sprintf("%d:%d", svc.first, svc.last) : "";
        text += field("NAME", svc.name) + field("PROT", svc.proto) + field("PORT", ports) + SEPARATOR;
    }
    text += nvram_safe_get("filter_services");
    text += nvram_safe_get("filter_services_1");
    return text;
}

std::vector<FilterService> parse_filter_services(const std::string &text) {
    std::vector<FilterService> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t sep = text.find(SEPARATOR, pos);
        std::string def = text.substr(pos, sep == std::string::npos ? std::string::npos : sep - pos);
        FilterService svc;
        if (read_field(def, "NAME", svc.name) && read_field(def, "PROT", svc.proto) &&
            read_field(def, "PORT", svc.port))
            out.push_back(std::move(svc));
        if (sep == std::string::npos)
            break;
        pos = sep + std::string_view(SEPARATOR).size();
    }
    return out;
}
