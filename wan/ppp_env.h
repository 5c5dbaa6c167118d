// What pppd tells its ip-up and ip-down scripts in the environment.
#pragma once

#include <optional>
#include <string>

namespace wan {

// The variable's value without blanks, at most 127 characters; nullopt when
// the variable is unset.
std::optional<std::string> getenv_nospace(const char *name);
// The same, only when it is an IPv4 address (logged otherwise).
std::optional<std::string> ppp_env_address(const char *name);

}  // namespace wan
