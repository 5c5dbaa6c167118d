// Checks for the values the QoS settings carry (rates, ports, names), so that
// no setting can add a word, a line or an option to a tc or iptables command.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

// Rates are kbit/s. The largest one any link here can carry: 10 Gbit/s.
inline constexpr int QOS_RATE_MAX = 10000000;
// Longest word of a QoS list record (the lists are read with "%31s").
inline constexpr size_t QOS_WORD_MAX = 31;

// A line rate: decimal digits, 1 to QOS_RATE_MAX.
std::optional<int> qos_rate(std::string_view text);
// A client limit: 0 (no limit of its own) or a line rate.
std::optional<int> qos_client_rate(std::string_view text);
// A port "P" or a range "P:Q" (0-65535, P <= Q) as first and last port.
std::optional<std::pair<int, int>> qos_port_range(std::string_view text);
// A name word (service names, protocol texts, labels): 1 to QOS_WORD_MAX
// letters, digits, '.', '_', '+' or '-', not starting with '-'.
bool qos_word(std::string_view text);
// An IPv4 address, or a network "address/prefix" (prefix 0-32).
bool qos_ipv4_net(std::string_view text);
