/*
 * Builds the client and user databases from numbered settings records. Each load reads its count
 * first, and a bad count returns null before anything is allocated. Otherwise records 0 to count-1
 * are read in order, so an index into users equals the record's number, unusable slots included.
 * The caller owns the result and hands it to the matching free.
 */
#include "platform/utils/radius_db.h"

#include <optional>

#include "platform/nvram/nvram.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"

namespace {

constexpr const char *FACILITY = "radius";

// The record count of a database; nullopt when it is not readable.
std::optional<int> record_count(const char *key) {
    const char *count = nvram_get(key);
    if (!count) return 0;
    // std::stol throws on text that is no number, so the text is checked before it is converted.
    if (!sv_valid_range(count, 0, RADIUS_DB_MAX)) {
        vl_loginfo(FACILITY, "%s is no count from 0 to %d: database not read", key, RADIUS_DB_MAX);
        return std::nullopt;
    }
    return static_cast<int>(std::stol(count));
}

const char *field(const char *kind, int i, const char *name) {
    // The key is put together from its parts: "user", 3 and "passwd" give radius_user3_passwd.
    return nvram_safe_get(vl_sprintf("radius_%s%d_%s", kind, i, name).c_str());
}

bool flag(const char *kind, int i, const char *name) { return std::string(field(kind, i, name)) == "1"; }

long number(const char *kind, int i, const char *name) {
    std::string value = field(kind, i, name);
    // An empty value is a normal "not set" and reads as 0 without a log line.
    if (value.empty()) return 0;
    if (sv_valid_range(value, 0, 999999999)) return std::stol(value);
    vl_loginfo(FACILITY, "radius_%s%d_%s is no number: read as 0", kind, i, name);
    return 0;
}

}  // namespace

radiusclientdb *loadradiusclientdb() {
    std::optional<int> count = record_count("radius_clientcount");
    if (!count) return nullptr;
    auto *db = new radiusclientdb;
    db->usercount = *count;
    for (int i = 0; i < *count; ++i)
        db->users.push_back({flag("client", i, "usable"), field("client", i, "ipaddr"), field("client", i, "secret")});
    return db;
}

void freeradiusclientdb(radiusclientdb *db) { delete db; }

radiusdb *loadradiusdb() {
    std::optional<int> count = record_count("radius_usercount");
    if (!count) return nullptr;
    auto *db = new radiusdb;
    db->usercount = *count;
    for (int i = 0; i < *count; ++i)
        db->users.push_back({flag("user", i, "usable"), field("user", i, "name"), field("user", i, "passwd"),
                             number("user", i, "downstream"), number("user", i, "upstream"),
                             number("user", i, "expiration"), flag("user", i, "enabled")});
    return db;
}

void freeradiusdb(radiusdb *db) { delete db; }
