/*
 * Reads bridge settings and fills in defaults. A value is found by searching the list for the
 * bridge's entry and taking one field by position; a missing entry or an empty field leads to the
 * default. Nothing is kept here between calls, so each call searches again.
 */
#include "platform/utils/bridge_config.h"

#include <cstdlib>
#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/strings.h"

namespace {

// The enumerators are field positions counted from 0, so their order must stay that of the entry.
enum BridgesField { NAME, STP, PRIO, MTU, FORWARD_DELAY, MAX_AGE };

std::optional<std::string> bridges_field(const char *br, BridgesField field) {
    std::optional<std::string> entry = bridges_entry(br);
    if (!entry)
        return std::nullopt;
    std::optional<std::string> value = getentrybyidx(*entry, field);
    if (value && value->empty())
        return std::nullopt;
    return value;
}

int seconds_field(const char *br, BridgesField field, int fallback) {
    std::optional<std::string> value = bridges_field(br, field);
    // A maximum age of "1001" is out of range and gives the fallback, 20.
    return value && sv_valid_range(*value, 0, 1000) ? atoi(value->c_str()) : fallback;
}

}  // namespace

std::optional<std::string> bridges_entry(const char *br) {
    if (!br || !*br)
        return std::nullopt;
    for (const std::string &entry : foreach_words(nvram_safe_get("bridges"))) {
        std::optional<std::string> name = getentrybyidx(entry, NAME);
        if (!name || name->empty())
            break;  // a malformed entry ends the list
        if (*name == br)
            return entry;
    }
    return std::nullopt;
}

std::string getBridgeSTPType(const char *br) {
    if (std::optional<std::string> stp = bridges_field(br, STP))
        return *stp;
    // Reached only when `bridges` gives no mode, so an entry for "br0" wins over `lan_stp`.
    if (br && std::string_view(br) == "br0")
        return nvram_match("lan_stp", "0") ? "Off" : "STP";
    return "STP";
}

int getBridgeSTP(const char *br) { return getBridgeSTPType(br) == "Off" ? 0 : 1; }
int getBridgeMaxAge(const char *br) { return seconds_field(br, MAX_AGE, 20); }
int getBridgeForwardDelay(const char *br) { return seconds_field(br, FORWARD_DELAY, 15); }

std::string getBridge(const char *ifname) {
    if (ifname && *ifname) {
        for (const std::string &entry : foreach_words(nvram_safe_get("bridgesif"))) {
            std::optional<std::string> bridge = getentrybyidx(entry, 0), port = getentrybyidx(entry, 1);
            // A malformed entry ends the search: entries after it are not looked at, and
            // `lan_ifname` decides.
            if (!bridge || !port || bridge->empty() || port->empty())
                break;
            if (*port == ifname)
                return *bridge;
        }
    }
    std::string lan = nvram_safe_get("lan_ifname");
    return lan.empty() ? "br0" : lan;
}
