/*
 * Reads pppd's environment variables as strings: one helper drops blanks and caps the length, the
 * other passes that result through an IPv4 check.
 */
#include "wan/ppp_env.h"

#include <cstdlib>

#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"

namespace wan {

namespace {
constexpr size_t ENV_CHARS = 127;
}

std::optional<std::string> getenv_nospace(const char *name) {
    const char *value = getenv(name);
    if (!value)
        return std::nullopt;
    std::string out;
    // The cap counts kept characters, so dropped blanks do not use it up.
    for (const char *p = value; *p && out.size() < ENV_CHARS; ++p)
        if (*p != ' ')
            out += *p;
    return out;
}

std::optional<std::string> ppp_env_address(const char *name) {
    std::optional<std::string> value = getenv_nospace(name);
    if (value && !sv_valid_ipaddr(*value)) {
        vl_loginfo("pppd", "%s from pppd is no address, ignored", name);
        return std::nullopt;
    }
    return value;
}

}  // namespace wan
