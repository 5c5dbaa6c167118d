// What the files of qos/ share.
#pragma once

#include <string>
#include <string_view>

// The build's shaped-interface list: interfaces the per-client shaping took
// down (blank-separated); the QoS start brings them up again and empties it.
std::string &qos_shaped_ifaces();

// The classification: mangle chains and marks, class filters, ingress feeds,
// and the per-client shaping (qos_classify.cpp).
void classify_traffic();
// The per-client classes, filters and marks (shape_clients.cpp).
void shape_clients();

// Interfaces of the system whose "<if>_mode" is "wet" (client bridges).
int count_wet_ifaces();
// Brings the shaped-interface list up again (mac80211 radios excepted, their
// daemons do that) and then sets the routes again.
void reup_shaped_ifaces();

// Blank-separated word lists: a word already there is not added again.
void append_unique_word(std::string &list, std::string_view word);
bool word_in_list(const std::string &list, std::string_view word);
