// Service definitions for the access restrictions: built-in ones and the
// user's own, as "$NAME:LLL:name$PROT:LLL:proto$PORT:LLL:port" texts (LLL the
// value's length in three digits) joined by "<&nbsp;>".
#include <cstdio>
#include <string>
#include <vector>

#include "firewall/restrictions.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/strings.h"

namespace {

constexpr const char *SEPARATOR = "<&nbsp;>";

// name, protocol, port text.
constexpr const char *BUILTIN_SERVICES[][3] = {
    {"ftp", "tcp", "21:21"},       {"ssh", "tcp", "22:22"},          {"telnet", "tcp", "23:23"},
    {"smtp", "tcp", "25:25"},      {"dns", "both", "53:53"},         {"tftp", "udp", "69:69"},
    {"http", "tcp", "80:80"},      {"pop3", "tcp", "110:110"},       {"nntp", "tcp", "119:119"},
    {"ntp", "udp", "123:123"},     {"imap", "tcp", "143:143"},       {"snmp", "udp", "161:161"},
    {"https", "tcp", "443:443"},   {"smtps", "tcp", "465:465"},      {"imaps", "tcp", "993:993"},
    {"pop3s", "tcp", "995:995"},   {"pptp", "tcp", "1723:1723"},     {"rdp", "tcp", "3389:3389"},
    {"vnc", "tcp", "5900:5900"},   {"ping", "icmp", ""},
    {"windows-telemetry", "l7", ""}, {"ad-telemetry", "l7", ""},     {"ubnt-telemetry", "l7", ""},
    {"bittorrent", "p2p", ""},     {"edonkey", "p2p", ""},           {"gnutella", "p2p", ""},
    {"ares", "p2p", ""},           {"applejuice", "p2p", ""},        {"directconnect", "p2p", ""},
    {"kazaa", "p2p", ""},          {"soulseek", "p2p", ""},          {"winmx", "p2p", ""},
    {"http-l7", "l7", ""},         {"skype", "l7", ""},              {"shoutcast", "l7", ""},
};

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
    for (const auto &svc : BUILTIN_SERVICES)
        text += field("NAME", svc[0]) + field("PROT", svc[1]) + field("PORT", svc[2]) + SEPARATOR;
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
