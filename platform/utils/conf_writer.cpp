/*
 * Builds configuration text in memory. Each grammar function turns a directive and a value into
 * one line, quoting or escaping the value where that daemon's reader needs it, and ConfFile
 * collects the lines. A row goes from its check, which reads the setting, through line, which
 * applies the grammar and cuts a value that would still break the line, to add, which ends it with
 * a line feed. Nothing here touches the disk: the result stays in the text member.
 */
#include "platform/utils/conf_writer.h"

#include "platform/nvram/nvram.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"

namespace {

// The length is given because the view would otherwise end before the NUL and lose it from the
// set.
constexpr std::string_view LINE_ENDS("\r\n\0", 3);

// directive, separator, value: the shape of most grammars.
std::string joined(std::string_view directive, std::string_view separator, std::string_view value) {
    std::string line(directive);
    line.append(separator).append(value);
    return line;
}

}  // namespace

std::string first_line_of(std::string_view value, const char *facility, const char *what) {
    const size_t end = value.find_first_of(LINE_ENDS);
    if (end == std::string_view::npos) return std::string(value);
    vl_loginfo(facility, "%s holds a line break, cut there", what);
    return std::string(value.substr(0, end));
}

std::string pppd_quoted(std::string_view value, char q) {
    std::string out(1, q);
    // Unsigned, so that bytes from 0x80 up do not turn negative where char is signed and fall into
    // the escaped range below 0x20.
    for (unsigned char c : value) {
        // Both quote characters are escaped whichever one q is. A line feed becomes \012; the
        // fixed three digits keep a digit that follows in the value out of the escape.
        if (c == '\\' || c == '"' || c == '\'')
            out += '\\', out += static_cast<char>(c);
        else if (c < 0x20 || c == 0x7f)
            out += vl_sprintf("\\%03o", c);
        else
            out += static_cast<char>(c);
    }
    out += q;
    return out;
}

std::string inadyn_quoted(std::string_view value) {
    std::string out = "\"";
    for (char c : value) {
        if (c == '\\' || c == '"' || c == '$') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string openvpn_quoted(std::string_view value) {
    // An empty value must be quoted, or the line would carry no parameter at all. '#' and ';'
    // count only at the front, so a;b stays plain.
    const bool plain = !value.empty() && value.front() != '#' && value.front() != ';' &&
                       value.find_first_of(" \t\v\f\"'\\") == std::string_view::npos;
    if (plain) return std::string(value);
    std::string out = "\"";
    for (char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string wpa_supplicant_string(std::string_view value) {
    bool plain = true;
    for (unsigned char c : value) plain = plain && c >= 0x20 && c < 0x7f && c != '"';
    if (plain) return "\"" + std::string(value) + "\"";
    std::string hex;
    // The value a"b becomes 612262, written without quotes, which is how the reader tells hex from
    // a quoted string.
    for (unsigned char c : value) hex += vl_sprintf("%02x", c);
    return hex;
}

std::string blank_separated_line(std::string_view directive, std::string_view value) {
    return joined(directive, " ", value);
}

std::string equals_line(std::string_view directive, std::string_view value) { return joined(directive, "=", value); }

std::string spaced_equals_line(std::string_view directive, std::string_view value) {
    return joined(directive, " = ", value);
}

std::string tab_separated_line(std::string_view directive, std::string_view value) {
    return joined(directive, "\t", value);
}

std::string statement_line(std::string_view directive, std::string_view value) {
    return joined(directive, " ", value) + ";";
}

std::string pppd_line(std::string_view directive, std::string_view value) {
    return joined(directive, " ", pppd_quoted(value, '\''));
}

std::string inadyn_line(std::string_view directive, std::string_view value) {
    return joined(directive, " = ", inadyn_quoted(value));
}

bool samba_value_safe(std::string_view value) {
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7f) return false;
    // The empty test comes first because back() on an empty view is undefined.
    return value.empty() || value.back() != '\\';
}

std::string freeradius_quoted(std::string_view value) {
    std::string out = "'";
    for (char c : value) {
        // The value a'b becomes 'a\'b'. Backslashes pass unchanged, so the result depends on the
        // value having passed freeradius_config_safe.
        if (c == '\'') out += '\\';
        out += c;
    }
    return out + "'";
}

bool freeradius_config_safe(std::string_view value) {
    for (size_t i = 0; i < value.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        if (c < 0x20 || c == 0x7f) return false;
        // The end test comes first so that value[i + 1] is not read past the end. A backslash in
        // last place would escape the closing quote.
        if (c == '\\' && (i + 1 == value.size() || value[i + 1] == '\'')) return false;
    }
    return true;
}

std::string freeradius_users_quoted(std::string_view value) {
    std::string out = "'";
    for (char c : value) {
        // Unlike freeradius_quoted, this doubles backslashes as well: a\b becomes 'a\\b'.
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    return out + "'";
}

std::string freeradius_line(std::string_view directive, std::string_view value) {
    return joined(directive, " = ", freeradius_quoted(value));
}

std::string openvpn_line(std::string_view directive, std::string_view value) {
    return joined(directive, " ", openvpn_quoted(value));
}

std::string wpa_supplicant_line(std::string_view directive, std::string_view value) {
    return joined(directive, "=", wpa_supplicant_string(value));
}

std::optional<std::string> setting_on(const ConfRow &row) {
    // The empty string makes ConfFile::row write the bare directive, while nullopt drops the row.
    if (nvram_match(row.setting, "1")) return std::string();
    return std::nullopt;
}

std::optional<std::string> yes_unless_zero(const ConfRow &row) {
    return nvram_match(row.setting, "0") ? "no" : "yes";
}

std::optional<std::string> setting_number(const ConfRow &row) {
    return std::to_string(nvram_default_geti(row.setting, row.fallback));
}

ConfFile &ConfFile::add(std::string_view line) {
    text.append(line);
    text += '\n';
    return *this;
}

ConfFile &ConfFile::line(std::string_view directive, std::string_view value, const char *what) {
    // Testing the finished line instead of the value lets pppd_quoted turn a line feed into \012,
    // and wpa_supplicant_string into 0a, with nothing cut or logged.
    std::string out = grammar(directive, value);
    // Only a value the grammar cannot hold on one line is cut.
    if (out.find_first_of(LINE_ENDS) != std::string::npos)
        out = grammar(directive, first_line_of(value, facility, what));
    return add(out);
}

ConfFile &ConfFile::row(const ConfRow &row) {
    std::optional<std::string> value = row.check(row);
    if (!value) return *this;
    // The grammar is skipped here, since equals_line, for example, would leave a trailing "="
    // after a flag.
    if (value->empty()) return add(row.directive);
    return line(row.directive, *value, row.setting);
}

ConfFile &ConfFile::rows(std::span<const ConfRow> rows) {
    for (const ConfRow &r : rows) row(r);
    return *this;
}

// Unless user_text ends in a line feed, the next add continues its last line.
ConfFile &ConfFile::raw(std::string_view user_text) {
    text.append(user_text);
    return *this;
}
