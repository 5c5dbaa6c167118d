// System-wide kernel settings set by system calls: console log level, the
// clock, the host and domain names. Each returns 0 on success, -1 with errno
// set when the kernel refuses (as it does without the needed privilege).
#pragma once

#include <ctime>
#include <string_view>

// Messages up to this priority reach the console (kernel log control action 8).
int set_console_loglevel(int level);
// Sets the system clock (seconds since the epoch).
int set_system_time(time_t seconds);
// The name's bytes as given (the kernel takes at most 64).
int set_host_name(std::string_view name);
int set_domain_name(std::string_view name);
