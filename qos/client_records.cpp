/*
 * Turns the three per-client settings into vectors of ClientRecord with one shared reader. A
 * constant RecordShape tells, for each list, which setting to read, how many fields a record has,
 * how the first field is checked and where the numbers sit. read splits the setting, hands each
 * record to check and keeps those that pass, in the order of the setting. The public functions
 * only choose a shape, so a change in check touches all three lists.
 */
#include "qos/client_records.h"

#include <optional>

#include "platform/nvram/nvram.h"
#include "platform/qos/qos_levels.h"
#include "platform/qos/qos_records.h"
#include "platform/qos/qos_values.h"
#include "platform/utils/netnames.h"

namespace {

// Where the fields of a record are.
struct RecordShape {
    const char *key;
    size_t words;      // fields every record has
    bool service;      // and an optional last one, the service
    bool (*valid_who)(std::string_view);
    const char *who_is;
    size_t limit_at[4];  // positions of N1..N4 (a MAC record's label, field 3, is not used)
};

bool valid_address(std::string_view s) {
    return qos_ipv4_net(s);
}
bool valid_interface(std::string_view s) {
    // A leading dash is refused because the name later becomes an argument of tools such as
    // ifconfig, which would take it for an option.
    return valid_ifname(s) && s[0] != '-';
}

constexpr RecordShape MACS = {"svqos_macs", 6, false, valid_mac, "a MAC address", {1, 2, 4, 5}};
constexpr RecordShape IPS = {"svqos_ips", 5, false, valid_address, "an IPv4 address or network", {1, 2, 3, 4}};
constexpr RecordShape DEVS = {"svqos_devs", 5, true, valid_interface, "an interface name", {1, 2, 3, 4}};

// The service an interface record names; "" for none ("none", or no field).
std::string service_of(const RecordShape &shape, const std::vector<std::string> &w) {
    // The service sits right after the fixed fields: with words = 5 it is w[5], so the size test
    // has to come before the access.
    return shape.service && w.size() > shape.words && w[shape.words] != "none" ? w[shape.words] : "";
}

// Returns null for a good record, else the reason for the log. The field count is tested first
// because the later steps index w by position. On failure limits may be half filled, so the caller
// has to drop it.
const char *check(const RecordShape &shape, const std::vector<std::string> &w, ClientLimits &limits) {
    if (w.size() < shape.words || w.size() > shape.words + (shape.service ? 1 : 0))
        return "wrong number of fields";
    for (const std::string &field : w)
        if (field.size() > QOS_WORD_MAX)
            return "a field is longer than 31 characters";
    if (!shape.valid_who(w[0]))
        return shape.who_is;
    int *values[] = {&limits.up, &limits.down, &limits.lan};
    for (int i = 0; i < 3; ++i) {
        std::optional<int> rate = qos_client_rate(w[shape.limit_at[i]]);
        if (!rate)
            return "a limit is not 0 or a rate of 1 to 10000000 kbit/s";
        *values[i] = *rate;
    }
    const std::string &level = w[shape.limit_at[3]];
    if (level == "0")
        limits.level = 0;
    else if (std::optional<int> l = qos_level(level))
        limits.level = *l;
    else
        return "the level is not 0, 10, 20, 30, 40 or 100";
    std::string service = service_of(shape, w);
    if (!service.empty() && !qos_word(service))
        return "the service is not a plain word";
    return nullptr;
}

std::vector<ClientRecord> read(const RecordShape &shape) {
    std::vector<ClientRecord> out;
    for (const std::vector<std::string> &w : qos_list_records(nvram_safe_get(shape.key))) {
        ClientLimits limits;
        if (const char *why = check(shape, w, limits)) {
            qos_skip_record(shape.key, w, why);
            continue;
        }
        out.push_back({w[0], limits, service_of(shape, w)});
    }
    return out;
}

}  // namespace

std::vector<ClientRecord> client_macs() {
    return read(MACS);
}

std::vector<ClientRecord> client_ips() {
    return read(IPS);
}

std::vector<ClientRecord> client_devs() {
    return read(DEVS);
}
