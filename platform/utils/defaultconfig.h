// Which configuration file a daemon is handed.
#pragma once

#include <string>

// The user's own file on the flash file system replaces the generated one:
// "/jffs/etc/<service>/<file>" ("/jffs/etc/<file>" when service is null or
// empty) when /jffs is mounted and that file exists, else "/tmp/<file>",
// where the services write their generated configuration.
std::string getdefaultconfig(const char *service, const char *file);
