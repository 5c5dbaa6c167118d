#include "platform/utils/timezone.h"

#include <cstdlib>
#include <string_view>

#include "platform/nvram/nvram.h"

namespace {

// The characters of POSIX TZ texts and zone names; anything else (line
// breaks, shell characters) is not a time zone.
bool tz_text(std::string_view tz) {
    if (tz.empty() || tz.size() > 64) return false;
    for (char c : tz) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  std::string_view("+-,.:/<>_").find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

}  // namespace

void update_timezone() {
    const char *tz = nvram_safe_get("time_zone");
    if (tz_text(tz))
        setenv("TZ", tz, 1);
    else
        unsetenv("TZ");
}
