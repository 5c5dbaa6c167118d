// The wireless configuration driver, for LAN bring-up and radio supervision:
// every radio from loaded drivers to configured interfaces, daemons and
// bridges, and back.
#pragma once

// Loads the drivers, takes the old set-up away, then configures every radio
// (wlan0 last), its daemons and addresses, the regulatory domain, transmit
// power, the second bridge br1 and the WDS links.
void configure_wifi();
// Stops the wireless daemons and removes every radio's interfaces.
void deconfigure_wifi();
