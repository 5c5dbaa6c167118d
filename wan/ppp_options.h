// Helpers for writing pppd option files line by line.
#pragma once

#include <string>
#include <string_view>

namespace wan {

struct OptionLines {
    std::string text;
    OptionLines &add(std::string_view line) {
        text.append(line);
        text += '\n';
        return *this;
    }
};

// `key` as an MTU/MRU number (1 to 65535), or "" when it is none.
std::string mtu_setting(const char *key);
// A tunnel server setting that may go into pppd's pty command (run by a shell):
// a host name or an IPv4 address; "" (logged) otherwise.
std::string checked_server(const char *what, std::string_view server);

}  // namespace wan
