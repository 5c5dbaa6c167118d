/*
 * Both functions hand the caller's text to vl_debug as an argument, never as the format.
 */
#include "wireless/wireless_log.h"

#include "platform/utils/log.h"

void mac80211_log_start(const char *function) { vl_debug(DEBUG_WIRELESS, "mac80211: start %s", function); }
void mac80211_log_leave(const char *function) { vl_debug(DEBUG_WIRELESS, "mac80211: leave %s", function); }
