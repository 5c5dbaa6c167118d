// Which radio plays which role: radio n is "wlan<n>" (n below the wireless
// layer's getdevicecount) and its role is its `wlan<n>_mode`; a radio whose
// `wlan<n>_net_mode` is "disabled" plays none. (getSTA, the station radio, is
// in router_mode.h.)
#pragma once

#include <string>

std::string getWET();   // the radio in client-bridge mode ("wet", "apstawet"), "" when none
std::string get_wdev(); // the legacy parent device "wifi0" when the kernel has it, else ""
// Radio number of a radio interface or of one of its virtual interfaces
// ("wlan1", "wlan1.2" give 1); -1 for other names.
int get_wl_instance(const char *ifname);
