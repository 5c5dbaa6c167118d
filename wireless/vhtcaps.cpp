// Row vhtcaps: the VHT capability text hostapd would get for an interface.
#include <cstdio>
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/strings.h"
#include "platform/wireless/capabilities.h"
#include "wireless/radio_setup.h"
#include "wireless/wireless.h"

// Prints one line for the named interface and returns 0, or 1 with a usage text when no name is
// given.
int vhtcaps_main(int argc, char **argv) {
    if (argc < 2 || !argv[1]) {
        fprintf(stderr, "usage: %s INTERFACE\n", argc > 0 && argv[0] ? argv[0] : "vhtcaps");
        return 1;
    }
    const char *ifname = argv[1];
    const int width = channel_width(ifname);
    // Only the value 1 counts as on; def applies to an unset setting.
    auto on = [&](const char *name, int def) {
        return nvram_default_geti(vl_sprintf("%s_%s", ifname, name).c_str(), def) == 1;
    };
    // The first width flag also covers the wider modes: 160 passes true, true, false, 8080 passes
    // true, false, true, and 40 passes three times false.
    const std::string caps = mac80211_get_vhtcaps(ifname, on("shortgi", 1), width == 80 || width == 160 || width == 8080,
                                                  width == 160, width == 8080, on("subf", 0), on("mubf", 0));
    printf("%s: caps = %s\n", argv[0], caps.c_str());
    return 0;
}
