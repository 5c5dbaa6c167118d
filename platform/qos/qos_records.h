// The QoS list settings: records separated by "|", fields by blanks.
//
// A record that is present but does not give its fields, or whose fields do
// not pass their checks (a word too long, an extra word, a number that is
// not one), is skipped with a log line and the records after it still count.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The non-blank records of a list, each split into its words.
std::vector<std::vector<std::string>> qos_list_records(std::string_view list);
// Logs why a record of setting `key` is skipped.
void qos_skip_record(const char *key, const std::vector<std::string> &words, const char *why);

// One service of `svqos_svcs`: name, protocol text ("tcp", "udp", "both",
// "l7", "p2p", ...), port text ("21:21"), level.
struct QosService {
    std::string name, proto, port;
    int level = 0;
};
// Whether the protocol text asks for port rules of TCP / UDP.
bool qos_proto_tcp(std::string_view proto);
bool qos_proto_udp(std::string_view proto);
// The service of one record (four words); nullopt (logged when log_skipped)
// when it fails a check.
std::optional<QosService> qos_service_of(const std::vector<std::string> &words, bool log_skipped = true);
// The usable services of a `svqos_svcs` text, in order.
std::vector<QosService> qos_services(std::string_view list, bool log_skipped = true);
