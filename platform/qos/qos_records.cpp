/*
 * Splits the list settings into records and words, and turns the service records into checked
 * QosService values. qos_services() passes each record to qos_service_of() and keeps the ones that
 * pass, so one bad record costs only itself.
 */
#include "platform/qos/qos_records.h"

#include "platform/qos/qos_levels.h"
#include "platform/qos/qos_values.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"

std::vector<std::vector<std::string>> qos_list_records(std::string_view list) {
    std::vector<std::vector<std::string>> records;
    for (const std::string &record : foreach_words(list, "|")) {
        std::vector<std::string> words = foreach_words(record, " \t\r\n");
        if (!words.empty())
            records.push_back(std::move(words));
    }
    return records;
}

void qos_skip_record(const char *key, const std::vector<std::string> &words, const char *why) {
    std::string text;
    for (const std::string &w : words) text += (text.empty() ? "" : " ") + w;
    vl_loginfo("qos", "%s: record \"%s\" skipped: %s", key, text.c_str(), why);
}

// A substring search, so a text that contains both "tcp" and "udp" counts for both protocols, just
// as "both" does.
bool qos_proto_tcp(std::string_view proto) {
    return proto.find("tcp") != std::string_view::npos || proto.find("both") != std::string_view::npos;
}

bool qos_proto_udp(std::string_view proto) {
    return proto.find("udp") != std::string_view::npos || proto.find("both") != std::string_view::npos;
}

std::optional<QosService> qos_service_of(const std::vector<std::string> &words, bool log_skipped) {
    // The word count is tested first because the later branches index words[0] to words[3]; the
    // first failing check gives the logged reason.
    const char *why = nullptr;
    if (words.size() != 4)
        why = "a service is four words: name, protocol, ports, level";
    else if (!qos_word(words[0]) || !qos_word(words[1]))
        why = "the name and the protocol must be plain words";
    else if (!qos_port_range(words[2]) && (qos_proto_tcp(words[1]) || qos_proto_udp(words[1]) || !qos_word(words[2])))
        why = "the ports are not a port or a range P:Q";
    else if (!qos_level(words[3]))
        why = "the level is not one of 10, 20, 30, 40, 100";
    if (why) {
        if (log_skipped)
            qos_skip_record("svqos_svcs", words, why);
        return std::nullopt;
    }
    // The level is known to parse here, since a failure has already returned above.
    return QosService{words[0], words[1], words[2], *qos_level(words[3])};
}

std::vector<QosService> qos_services(std::string_view list, bool log_skipped) {
    std::vector<QosService> out;
    for (const std::vector<std::string> &words : qos_list_records(list))
        if (std::optional<QosService> svc = qos_service_of(words, log_skipped))
            out.push_back(std::move(*svc));
    return out;
}
