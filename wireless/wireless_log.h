// The wireless functions' entry and exit lines ("mac80211: start NAME",
// "mac80211: leave NAME"), debug lines of the wireless category.
#pragma once

constexpr int DEBUG_WIRELESS = 6;

void mac80211_log_start(const char *function);
void mac80211_log_leave(const char *function);
