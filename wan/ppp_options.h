// Helpers for the settings that go into pppd option files (written with
// ConfFile and pppd_line of platform/utils/conf_writer.h).
#pragma once

#include <string>
#include <string_view>

namespace wan {

// `key` as an MTU/MRU number (1 to 65535), or "" when it is none.
std::string mtu_setting(const char *key);
// A tunnel server setting that may go into pppd's pty command (run by a shell):
// a host name or an IPv4 address; "" (logged) otherwise.
std::string checked_server(const char *what, std::string_view server);

}  // namespace wan
