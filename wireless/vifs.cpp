// Row vifs: the addressing of every radio's virtual interfaces alone, and
// taking them down.
#include <string>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/wireless/radios.h"
#include "wireless/legacy_params.h"
#include "wireless/radio_common.h"
#include "wireless/wireless.h"

namespace {

// Calls each for the virtual interfaces of radios 0 to count - 1, passing over names usable_ifname
// rejects.
template <typename Each>
void for_each_vif(Each each) {
    const int count = getdevicecount();
    for (int n = 0; n < count; ++n)
        for (const std::string &vif : interface_vifs(radio_ifname(n).c_str()))
            if (usable_ifname(vif, "virtual interface")) each(vif);
}

}  // namespace

void start_vifs() {
    for_each_vif([](const std::string &vif) {
        set_legacy_macfilter(vif);
        // An unset mode counts as "ap". Stations get the MAC filter above but are not attached
        // here.
        if (!nvram_default_match((vif + "_mode").c_str(), "sta", "ap")) attach_vif(vif.c_str());
    });
}

// Takes stations down too, whatever their mode.
void stop_vifs() {
    for_each_vif([](const std::string &vif) { eval_va("ifconfig", vif, "down"); });
}
