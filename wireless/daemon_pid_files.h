// The pid files of a radio interface's daemons, as the daemons are told to
// write them ("-P") and as supervision reads them: the whole path, never cut,
// so a long interface name still finds its running daemon.
#pragma once

#include <string>

// "/var/run/<if>_hostapd.pid".
std::string hostapd_pid_file(const char *ifname);
// "/var/run/<if>_wpa_supplicant.pid".
std::string supplicant_pid_file(const char *ifname);
