/*
 * Converts sharing users and shares between their settings strings and structs, and works out
 * which users and which folder a share may serve. Reading splits a value into entries, then into
 * fields, and decodes only afterwards, so an encoded separator inside a field is not taken for a
 * real one. Writing goes the other way: texts are encoded first and joined with raw separators.
 * The path check stands apart from this and works on the file system.
 */
#include "platform/utils/share_records.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <optional>

#include "platform/nvram/nvram.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"

namespace {

constexpr const char *FACILITY = "sharetools";
// Buffer sizes of the firmware's records (what a field keeps: one less).
constexpr size_t NAME_SIZE = 64;
constexpr size_t MOUNT_SIZE = 32;

// Tells which bytes encode leaves as they are. The blank, ">", "," and "%" must stay out of this
// set: they separate entries, fields and names or start an escape, and a raw one would break the
// record when it is read back.
bool plain_byte(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    for (const char *p = "-._~@+=:/"; *p; ++p)
        if (c == static_cast<unsigned char>(*p))
            return true;
    return false;
}

std::string encode(std::string_view field) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Taking each byte as unsigned keeps c >> 4 within 0 to 15 for bytes above 127 too. A blank,
    // 0x20, becomes "%20".
    for (unsigned char c : field) {
        if (plain_byte(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The field's bytes; nullopt for a bad "%" sequence or an encoded NUL.
std::optional<std::string> decode(std::string_view field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        // Two characters must follow the "%". In "a%4" i is 1, and i + 2 equals the size 3, so the
        // field is refused.
        if (i + 2 >= field.size())
            return std::nullopt;
        int hi = hex_value(field[i + 1]), lo = hex_value(field[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        // Together with the loop's own step this passes the "%" and both digits.
        i += 2;
    }
    return out;
}

// The fields of one record as they stand (still encoded), exactly count of
// them; nullopt otherwise.
std::optional<std::vector<std::string_view>> raw_fields(std::string_view entry, size_t count) {
    // Empty fields are kept, so "a>>0" gives "a", "" and "0". The views point into the text behind
    // entry, which must outlive them.
    std::vector<std::string_view> fields;
    for (;;) {
        size_t end = entry.find('>');
        fields.push_back(entry.substr(0, end));
        if (end == std::string_view::npos)
            break;
        entry.remove_prefix(end + 1);
    }
    if (fields.size() != count)
        return std::nullopt;
    return fields;
}

// Every field decoded, appended to out; false when one cannot be decoded.
template <typename Fields>
bool decode_all(const Fields &raw, std::vector<std::string> &out) {
    // After a failure out may still hold the fields decoded before the bad one, so callers must
    // not use it then.
    for (const auto &r : raw) {
        auto field = decode(r);
        if (!field)
            return false;
        out.push_back(std::move(*field));
    }
    return true;
}

std::optional<unsigned long> decimal(const std::string &text) {
    // Nine digits give at most 999999999, which fits the int and unsigned that callers cast to.
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    return std::stoul(text);
}

void log_skipped(const char *setting, size_t position) {
    vl_loginfo(FACILITY, "%s: entry %zu is malformed, skipped", setting, position);
}

std::vector<std::string> entries(std::string_view value) { return foreach_words(value, " "); }

}  // namespace

std::vector<samba3user> samba3_users_from(std::string_view value) {
    std::vector<samba3user> users;
    size_t position = 0;
    for (const auto &entry : entries(value)) {
        // Counts from 1 and includes malformed entries, so the logged number is the entry's place
        // in the setting.
        ++position;
        auto raw = raw_fields(entry, 3);
        std::vector<std::string> f;
        // f[2] is read only after raw_fields has found three fields and all of them were decoded.
        auto flags = raw && decode_all(*raw, f) ? decimal(f[2]) : std::nullopt;
        if (!flags) {
            log_skipped("samba3_users", position);
            continue;
        }
        // Cutting after decoding makes the limit count real bytes, not the longer "%XX" forms.
        users.push_back({vl_cut(f[0], NAME_SIZE), vl_cut(f[1], NAME_SIZE), static_cast<unsigned>(*flags)});
    }
    return users;
}

std::vector<samba3share> samba3_shares_from(std::string_view value) {
    // The user list is split at its commas before its names are decoded.
    std::vector<samba3share> shares;
    size_t position = 0;
    for (const auto &entry : entries(value)) {
        ++position;
        auto raw = raw_fields(entry, 6);
        std::vector<std::string> f, names;
        bool ok = false;
        if (raw) {
            // raw_fields has guaranteed six fields, so this range is valid; the sixth is a list
            // and is handled separately.
            std::vector<std::string_view> fixed(raw->begin(), raw->begin() + 5);
            ok = decode_all(fixed, f) && decode_all(foreach_words((*raw)[5], ","), names);
        }
        auto is_public = ok ? decimal(f[4]) : std::nullopt;
        if (!is_public) {
            log_skipped("samba3_shares", position);
            continue;
        }
        for (auto &name : names)
            name = vl_cut(name, NAME_SIZE);
        shares.push_back({vl_cut(f[0], MOUNT_SIZE), vl_cut(f[1], NAME_SIZE), vl_cut(f[2], NAME_SIZE), f[3],
                          static_cast<int>(*is_public), std::move(names)});
    }
    return shares;
}

std::vector<samba3user> getsamba3users() { return samba3_users_from(nvram_safe_get("samba3_users")); }

std::vector<samba3share> getsamba3shares() { return samba3_shares_from(nvram_safe_get("samba3_shares")); }

std::string samba3_users_value(const std::vector<samba3user> &users) {
    std::string value;
    for (const auto &u : users) {
        // A written record holds at least its ">" signs, so an empty value means that this is the
        // first one.
        if (!value.empty())
            value += ' ';
        value += encode(u.username) + '>' + encode(u.password) + '>' + std::to_string(u.flags);
    }
    return value;
}

std::string samba3_shares_value(const std::vector<samba3share> &shares) {
    std::string value;
    for (const auto &s : shares) {
        if (!value.empty())
            value += ' ';
        value += encode(s.mp) + '>' + encode(s.sd) + '>' + encode(s.label) + '>' + encode(s.access) + '>' +
                 std::to_string(s.is_public) + '>';
        // With no users the record ends in ">", which still reads back as six fields, the last one
        // empty.
        for (size_t i = 0; i < s.users.size(); ++i)
            value += (i ? "," : "") + encode(s.users[i]);
    }
    return value;
}

bool share_user_enabled(const samba3user &user, unsigned service) {
    return !user.username.empty() && (user.flags & service) != 0;
}

bool share_user_name_valid(std::string_view name) {
    if (name.empty() || name.size() > 32 || name[0] == '-' || name[0] == '.')
        return false;
    for (unsigned char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '.' || c == '-'))
            return false;
    for (const char *system : {"root", "reboot", "nobody"})
        if (name == system)
            return false;
    return true;
}

std::vector<std::string> share_enabled_users(const samba3share &share, const std::vector<samba3user> &users,
                                             unsigned service) {
    std::vector<std::string> names;
    for (const auto &name : share.users) {
        for (const auto &u : users) {
            // The break keeps duplicate user records from adding the name twice. A disabled record
            // does not end the search, so a later enabled one of the same name counts.
            if (u.username == name && share_user_enabled(u, service)) {
                names.push_back(name);
                break;
            }
        }
    }
    return names;
}

std::string share_path_below(std::string_view mount, std::string_view sub, const char *facility,
                             std::string_view label) {
    // Logs the reason and returns the empty string, so each check below can refuse in one
    // statement. The length is passed along because a string_view need not end in a NUL.
    auto refuse = [&](const char *why) {
        vl_loginfo(facility, "share %.*s: folder %s, not shared", static_cast<int>(label.size()), label.data(), why);
        return std::string();
    };
    // realpath would resolve a relative mount against the current working directory.
    if (mount.empty() || mount[0] != '/')
        return refuse("has no absolute mount point");
    if (!sub.empty() && sub[0] == '/')
        sub.remove_prefix(1);
    std::string joined(mount);
    if (!sub.empty())
        joined += "/" + std::string(sub);
    // Both paths are resolved, the mount point too, so that the comparison below sees real
    // locations even when the mount point is itself reached through a link. realpath also fails
    // for a path that does not exist.
    char base[PATH_MAX], target[PATH_MAX];
    if (!realpath(std::string(mount).c_str(), base) || !realpath(joined.c_str(), target))
        return refuse("does not exist");
    std::string_view b(base), t(target);
    // A matching prefix is not enough; the next byte must be "/". For base /mnt/sda,
    // /mnt/sda/music passes and /mnt/sdab does not. The base "/" already ends in the slash and
    // needs its own case.
    bool below = t == b || (t.size() > b.size() && t.substr(0, b.size()) == b && (b == "/" || t[b.size()] == '/'));
    if (!below)
        return refuse("leads out of the mount point");
    struct stat st {};
    if (stat(target, &st) != 0 || !S_ISDIR(st.st_mode))
        return refuse("is no folder");
    return target;
}
