// The EAP lines of an access point that relays 802.1X to a RADIUS server.
#pragma once

#include <string>

// Whole lines (each ending in a newline) for the hostapd file: the
// authenticator re-authenticates its peers every hour, so a revoked account
// loses the network within that time.
std::string hostapd_eap_get_types();
