/*
 * Turns old setting texts into their current form, without reading or writing nvram itself. The
 * list rewriters cut their input into string views, at blanks or at a separator, and build a new
 * string from them. The views point into the caller's text, which must stay unchanged until the
 * call returns. Radio names in plain values and in the interface field of list entries both go
 * through wlan_word.
 */
#include "boot/settings_rewrites.h"

#include <vector>

#include "platform/utils/strings.h"

namespace {

constexpr std::string_view BLANKS = " \t\r\n";

std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    size_t pos = 0;
    while ((pos = text.find_first_not_of(BLANKS, pos)) != std::string_view::npos) {
        size_t end = text.find_first_of(BLANKS, pos);
        if (end == std::string_view::npos) end = text.size();
        words.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

// The digit is required: ath0 matches, ath and athlon do not. The size test comes first and keeps
// the index in range.
bool starts_with_radio(std::string_view s, std::string_view prefix) {
    return s.size() > prefix.size() && s.starts_with(prefix) &&
           s[prefix.size()] >= '0' && s[prefix.size()] <= '9';
}

std::optional<int> small_number(std::string_view word) {
    // Nine digits reach at most 999999999, which fits a 32-bit int, so the sum below cannot
    // overflow.
    if (word.empty() || word.size() > 9) return std::nullopt;
    int n = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Fields of one entry split at every separator (empty fields kept).
std::vector<std::string_view> fields_of(std::string_view entry, char separator) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        size_t end = entry.find(separator, start);
        fields.push_back(entry.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return fields;
        start = end + 1;
    }
}

}  // namespace

std::string rewrite_qos_list(std::string_view list, const QosListShape &shape) {
    std::string out;
    size_t start = 0;
    while (start < list.size()) {
        size_t bar = list.find('|', start);
        std::string_view entry = list.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        start = bar == std::string_view::npos ? list.size() : bar + 1;

        std::vector<std::string_view> fields = words_of(entry);
        if (fields.empty()) continue;
        if (fields.size() < shape.min_fields) break;
        fields.resize(shape.fields, "0");
        if (shape.drop_daemon_entries && (fields[3] == "hostapd" || fields[3] == "pppd")) continue;

        if (!out.empty()) out += ' ';
        for (std::string_view field : fields) out += vl_cut(field, QOS_FIELD_MAX + 1) + ' ';
        out += '|';
    }
    return out;
}

std::optional<std::string> wlan_key_name(std::string_view key) {
    if (starts_with_radio(key, "ath")) return "wlan" + std::string(key.substr(3));
    if (starts_with_radio(key, "bat_ath")) return "bat_wlan" + std::string(key.substr(7));
    return std::nullopt;
}

std::string wlan_word(std::string_view word) {
    if (starts_with_radio(word, "ath")) return "wlan" + std::string(word.substr(3));
    return std::string(word);
}

std::string wlan_words(std::string_view value) {
    std::string out;
    size_t start = 0;
    for (;;) {
        // Only the space splits here, unlike in words_of, so runs of spaces survive and a name
        // after a tab is not seen as a word of its own.
        size_t blank = value.find(' ', start);
        out += wlan_word(value.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
        if (blank == std::string_view::npos) return out;
        out += ' ';
        start = blank + 1;
    }
}

std::string rewrite_field_list(std::string_view list, const FieldListShape &shape) {
    std::string out;
    for (std::string_view entry : words_of(list)) {
        std::vector<std::string_view> fields = fields_of(entry, shape.separator);
        if (!out.empty()) out += ' ';
        // Walks the shape, not the entry, so missing fields are filled and surplus ones dropped:
        // for bridgesif, br0>ath0>0 becomes br0>wlan0>0>0>1>100. In a full entry that ends with
        // the separator, the empty field after it is such a surplus.
        for (size_t i = 0; i < shape.fields; ++i) {
            if (i > 0) out += shape.separator;
            if (i >= fields.size())
                out += shape.defaults && shape.defaults[i] ? shape.defaults[i] : "";
            else if (i == shape.iface_field)
                out += wlan_word(fields[i]);
            else
                out += fields[i];
        }
        if (shape.separator_at_end) out += shape.separator;
    }
    return out;
}

std::string convert_port_codes(std::string_view words) {
    std::string out;
    for (std::string_view word : words_of(words)) {
        if (!out.empty()) out += ' ';
        std::optional<int> code = small_number(word);
        // Words that are no number or lie outside 16 to 31 are copied. Converted codes are 16000
        // or more, so a second pass would leave them alone.
        if (!code || *code < 16 || *code > 31) {
            out += word;
            continue;
        }
        // Codes 18 to 21 trade places: the words 1 18 21 22 become 1 19000 18000 22000.
        switch (*code) {
            case 18: out += "19000"; break;
            case 19: out += "20000"; break;
            case 20: out += "21000"; break;
            case 21: out += "18000"; break;
            default: out += std::to_string(*code * 1000);  // 16, 17 and 22 ... 31 keep their number
        }
    }
    return out;
}
