/*
 * Builds the pid file path of an interface's hostapd or wpa_supplicant from its name.
 */
#include "wireless/daemon_pid_files.h"

#include "platform/utils/strings.h"

std::string hostapd_pid_file(const char *ifname) { return vl_sprintf("/var/run/%s_hostapd.pid", ifname); }

std::string supplicant_pid_file(const char *ifname) { return vl_sprintf("/var/run/%s_wpa_supplicant.pid", ifname); }
