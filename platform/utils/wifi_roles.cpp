/*
 * Finds radios by role from their settings and reads radio numbers out of interface names.
 */
#include "platform/utils/wifi_roles.h"

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/utils/files.h"
#include "platform/wireless/radios.h"

namespace {

// The lowest-numbered radio with a matching mode wins, whatever the order of modes.
std::string radio_in_mode(std::initializer_list<const char *> modes) {
    const int radios = getdevicecount();
    for (int n = 0; n < radios; ++n) {
        if (nvram_nmatch("disabled", "wlan%d_net_mode", n))
            continue;
        for (const char *mode : modes)
            if (nvram_nmatch(mode, "wlan%d_mode", n))
                return "wlan" + std::to_string(n);
    }
    return "";
}

}  // namespace

std::string getWET() { return radio_in_mode({"wet", "apstawet"}); }
std::string get_wdev() { return ifexists("wifi0") ? "wifi0" : ""; }

int get_wl_instance(const char *ifname) {
    // Once "wlan" has matched, ifname[4] is at worst the terminator, so reading it is within the
    // string.
    if (!ifname || strncmp(ifname, "wlan", 4) != 0 || !isdigit(static_cast<unsigned char>(ifname[4])))
        return -1;
    int n = 0;
    const char *p = ifname + 4;
    // The limit keeps n from overflowing: "wlan1234" stops at 123 with "4" left over, which gives
    // -1.
    for (; isdigit(static_cast<unsigned char>(*p)) && n < 100; ++p)
        n = n * 10 + (*p - '0');
    return (*p == '\0' || *p == '.') ? n : -1;
}
