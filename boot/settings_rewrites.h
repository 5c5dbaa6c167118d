// Rewrites of setting values done by the boot-time migrations: pure text in,
// text out, so that each can be checked on its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// --- QoS lists ----------------------------------------------------------------
// Entries end with "|", fields are blank-separated words. Older firmware wrote
// shorter entries; the missing trailing fields become "0".
struct QosListShape {
    size_t fields;             // fields of a current entry
    size_t min_fields;         // fewer: the entry (and the rest of the list) is unreadable
    bool drop_daemon_entries;  // entries whose fourth field is "hostapd" or "pppd" go
};
inline constexpr QosListShape QOS_MAC_LIST{6, 4, true};  // svqos_macs
inline constexpr QosListShape QOS_IP_LIST{5, 3, false};  // svqos_ips
// Each field keeps at most this many characters (the rest of an over-long
// word is dropped, never taken for the next field).
inline constexpr size_t QOS_FIELD_MAX = 31;

// The list with every entry written as "f1 ... fN |", entries joined by one
// blank. Reading stops at the first entry with fewer than min_fields fields.
std::string rewrite_qos_list(std::string_view list, const QosListShape &shape);

// --- radio interface names: "ath<n>" became "wlan<n>" ---------------------------
// The key's new name ("ath0_ssid" -> "wlan0_ssid", "bat_ath1_x" ->
// "bat_wlan1_x"); nullopt when the key keeps its name.
std::optional<std::string> wlan_key_name(std::string_view key);
// One word (or list field) in the new form when it starts with "ath" and a digit.
std::string wlan_word(std::string_view word);
// Every blank-separated word of value in the new form; blanks are kept as they are.
std::string wlan_words(std::string_view value);

// A list setting of blank-separated entries whose fields are joined by ">",
// rewritten field by field with the interface field in the new form.
struct FieldListShape {
    const char *key;
    size_t fields;
    size_t iface_field;
    const char *const *defaults;  // per field, used when the entry lacks it (null: "")
    char separator;
    bool separator_at_end;  // every entry ends with the separator too
};
std::string rewrite_field_list(std::string_view list, const FieldListShape &shape);

// --- switch ports ---------------------------------------------------------------
// "port<n>vlans": the old codes 16 ... 31 of the port flags in the new numbering.
std::string convert_port_codes(std::string_view words);
