// Checks for names that go into daemon configuration files and command
// lines: interface names, host and domain names, hardware addresses.
#pragma once

#include <string_view>

// 1 to 15 characters of letters, digits, '.', '-', '_' (VLANs "eth0.1",
// virtual interfaces "wlan0.1"); nothing that separates words or lines.
bool valid_ifname(std::string_view name);

// A host or domain name: dot-separated labels of 1 to 63 letters, digits,
// '-' or '_', no label starting or ending with '-', at most 253 characters;
// one trailing dot is allowed.
bool valid_hostname(std::string_view name);

// Six two-digit hexadecimal groups separated by ':' ("00:11:22:aa:bb:cc").
bool valid_mac(std::string_view mac);
