// The WPA pre-shared key of a passphrase: PBKDF2 with HMAC-SHA1 over the
// passphrase, salted with the network name, 4096 rounds, 32 bytes
// (IEEE 802.11i, annex H.4). Written as 64 hex digits, it is the raw-key
// form the daemons take where a passphrase cannot be written as text.
#pragma once

#include <string>
#include <string_view>

std::string wpa_psk_hex(std::string_view passphrase, std::string_view ssid);
