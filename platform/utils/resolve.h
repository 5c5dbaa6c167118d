// Host name resolution for the WAN code (tunnel servers, login servers).
#pragma once

#include <string>

// The IPv4 address of name as dotted text: a dotted address as it is, a host
// name through the system resolver (first IPv4 answer). "0.0.0.0" when name
// is no address and no valid host name, or does not resolve.
std::string getIPFromName(const char *name);
