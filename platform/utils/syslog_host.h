// Remote log hosts as the system logger takes them.
#pragma once

#include <string_view>

// "HOST" or "HOST:PORT": HOST an IPv4 address or a host name (letters,
// digits, '-' and '.', at most 253 characters), PORT a number 1-65535.
bool valid_syslog_host(std::string_view text);
