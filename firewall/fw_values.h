// Checks for the values that settings put into rule lines. A value that
// fails is skipped by the caller with a log line.
#pragma once

#include <string_view>
#include <vector>

bool fw_is_port(std::string_view s);        // 1-65535
bool fw_is_port_range(std::string_view s);  // a port or "first:last", first <= last
bool fw_is_port_pair(std::string_view first, std::string_view last);  // "first:last" would be one
bool fw_is_ifname(std::string_view s);      // 1-15 of [A-Za-z0-9_.+-]
bool fw_is_mac(std::string_view s);         // xx:xx:xx:xx:xx:xx
// A dotted IPv4 address: four parts of 1-3 digits, each at most 255 (what
// sv_valid_ipaddr accepts, in a loop a few times cheaper: the forward loops
// check thousands of addresses per build).
bool fw_is_ipaddr(std::string_view s);
bool fw_is_source(std::string_view s);      // an address or address/prefix
// Text that goes between double quotes in a rule: no quote, backslash or
// control character, at most max_size bytes.
bool fw_is_quoted_text(std::string_view s, size_t max_size);

// The blank-separated entries of a list setting, as views into it. An entry
// longer than max_size - 1 (the buffer the entries were always read into) is
// skipped with a log line rather than cut into another entry.
std::vector<std::string_view> fw_entries(std::string_view list, size_t max_size, const char *what);

// The ">"-joined fields of one entry (as getentrybyidx splits them: empty
// fields kept), each ended by a NUL in a copy of the entry, so that they go
// into the rule writers without a string of their own.
struct EntryFields {
    static constexpr size_t MAX_FIELDS = 8;
    char text[256];
    const char *field[MAX_FIELDS];
    size_t count = 0;
    const char *operator[](size_t i) const { return field[i]; }
};
// At most max (<= MAX_FIELDS) fields; false when the entry does not fit.
bool fw_split_fields(std::string_view entry, size_t max, EntryFields &out);

// Logs "firewall: <what> entry "<entry>" skipped: <why>" (the entry cut to
// one printable line).
void fw_skip(const char *what, std::string_view entry, const char *why);
