/*
 * Fills an OpenSSL configuration template in place from the settings. The passphrase is checked
 * and the file read first; then a list of section, key and value is built, and the text is
 * rewritten line by line against it. A subject or validity setting that does not fit is logged and
 * left out of the list, so the template's own line stays. Only an unfit passphrase, an unreadable
 * file or a failed write makes the call fail.
 */
#include "platform/utils/cert.h"

#include <cctype>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"

namespace {

constexpr const char *FACILITY = "radius";

// One "key = value" line of an OpenSSL configuration section.
struct CnfValue {
    std::string section;
    std::string key;
    std::string value;  // as written: quoted where needed
};

// A subject field from a setting.
struct SubjectSetting {
    const char *key;
    const char *setting;
    const char *fallback;
};

constexpr SubjectSetting SUBJECT[] = {
    {"countryName", "radius_country", "DE"},
    {"stateOrProvinceName", "radius_state", "Saxony"},
    {"localityName", "radius_locality", "none"},
    {"organizationName", "radius_organisation", "Velmar"},
    {"emailAddress", "radius_email", "radius@velmar.invalid"},
};

// A value between double quotes as OpenSSL reads it: no "$NAME" expansion
// and no comment inside quotes; '\\' and '"' escaped. nullopt when the value
// is empty, longer than a subject field may be (64), or holds a control
// character.
std::optional<std::string> subject_value(std::string_view value) {
    // The limit counts bytes before escaping; 64 quotes would give 130 characters with the
    // backslashes and the outer quotes.
    if (value.empty() || value.size() > 64) return std::nullopt;
    std::string out = "\"";
    for (unsigned char c : value) {
        if (c < 0x20 || c == 0x7f) return std::nullopt;
        if (c == '\\' || c == '"') out += '\\';
        out += static_cast<char>(c);
    }
    return out + "\"";
}

bool two_letters(std::string_view v) {
    return v.size() == 2 && isalpha(static_cast<unsigned char>(v[0])) && isalpha(static_cast<unsigned char>(v[1]));
}

std::string trimmed(std::string_view s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    // For a blank text both positions are npos, so this test must come before the length is
    // computed.
    return b == std::string_view::npos ? "" : std::string(s.substr(b, e - b + 1));
}

// "[ name ]" gives name; "" for other lines.
std::string section_of(std::string_view line) {
    std::string t = trimmed(line);
    // The size test also keeps front and back off an empty string. "[ ]" has no name and counts as
    // an ordinary line.
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return "";
    return trimmed(std::string_view(t).substr(1, t.size() - 2));
}

std::string key_of(std::string_view line) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return "";
    std::string key = trimmed(line.substr(0, eq));
    // A commented-out setting such as "#default_days = 30" has no key, so it is never taken for
    // the real one.
    return key.empty() || key[0] == '#' ? "" : key;
}

// The unquoted value of key in section of the text ("" when absent).
std::string value_in(const std::string &text, const std::string &section, const std::string &key) {
    std::string current;
    for (const std::string &line : foreach_words(text, "\n")) {
        std::string s = section_of(line);
        // The first match wins, and only the first '=' splits the line, so the value may hold
        // others.
        if (!s.empty()) current = s;
        else if (current == section && key_of(line) == key) return trimmed(line.substr(line.find('=') + 1));
    }
    return "";
}

// The text with each value set: its line replaced where the section has
// one, else added at the end of the section (which must exist).
std::string with_values(const std::string &text, const std::vector<CnfValue> &values) {
    std::string out, current;
    // Indices of the values already put out; it keeps a value from being written twice.
    std::set<size_t> written;
    auto close_section = [&]() {
        // Adds what the section lacked, just before the next header. If a section occurs twice, a
        // missing value goes into the first occurrence.
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i].section == current && !written.count(i)) {
                out += values[i].key + "\t\t= " + values[i].value + "\n";
                written.insert(i);
            }
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // A last line without a newline is handled too and gets one in the result.
        pos = end == std::string::npos ? text.size() : end + 1;
        std::string s = section_of(line);
        if (!s.empty()) {
            close_section();
            current = s;
        } else {
            std::string key = key_of(line);
            bool replaced = false;
            for (size_t i = 0; i < values.size() && !key.empty(); ++i)
                if (values[i].section == current && values[i].key == key) {
                    // The first line with the key gets the new value and later repeats are
                    // dropped, so no old value stays behind in the section.
                    if (!written.count(i)) out += key + "\t\t= " + values[i].value + "\n";
                    written.insert(i);
                    replaced = true;
                }
            if (replaced) continue;
        }
        out += line + "\n";
    }
    // The last section has no header after it to trigger this.
    close_section();
    return out;
}

}  // namespace

bool valid_cert_passphrase(const char *p) {
    // A null passphrase counts as length 0 and is refused.
    size_t n = p ? strlen(p) : 0;
    if (n < 4 || n > 64) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        // The passphrase goes into the file without quotes, where '#' would start a comment and
        // '$' a variable. The range leaves visible ASCII, so blanks are refused too.
        if (c <= 0x20 || c >= 0x7f || strchr("#$\\\"'`=", c)) return false;
    }
    return true;
}

int gen_cert(const char *path, int kind, const char *common, const char *passphrase) {
    if (!valid_cert_passphrase(passphrase)) {
        vl_loginfo(FACILITY, "radius_passphrase does not suit the certificate tools: %s left as it is", path);
        return -1;
    }
    std::optional<std::string> text = read_file(path);
    if (!text) {
        vl_loginfo(FACILITY, "cannot read %s", path);
        return -1;
    }
    // The template itself names the section that holds the subject: "distinguished_name = server"
    // sends the fields to "[server]". The names by kind serve only when that line is absent or
    // empty.
    std::string subject = value_in(*text, "req", "distinguished_name");
    if (subject.empty()) subject = kind == CERT_CA ? "certificate_authority" : "server";

    std::vector<CnfValue> values = {{"req", "input_password", passphrase}, {"req", "output_password", passphrase}};
    const char *days = nvram_default_get("radius_expiration", "365");
    // The upper bound is 100 years of 365 days.
    if (sv_valid_range(days, 1, 36500))
        values.push_back({"CA_default", "default_days", days});
    else
        vl_loginfo(FACILITY, "radius_expiration is no number of days: the template's validity kept");
    for (const SubjectSetting &s : SUBJECT) {
        const char *v = nvram_default_get(s.setting, s.fallback);
        std::optional<std::string> quoted = subject_value(v);
        // The country must also be two letters: "DE" is taken, while "DEU" can be quoted but is
        // left out.
        if (quoted && (strcmp(s.key, "countryName") != 0 || two_letters(v)))
            values.push_back({subject, s.key, *quoted});
        else
            vl_loginfo(FACILITY, "%s does not fit the certificate's %s: the template's kept", s.setting, s.key);
    }
    // A null common name becomes an empty text, which subject_value refuses, so the template's
    // name stays.
    if (std::optional<std::string> cn = subject_value(common ? common : ""))
        values.push_back({subject, "commonName", *cn});
    else
        vl_loginfo(FACILITY, "radius_common does not fit the certificate's commonName: the template's kept");

    // Readable by the owner only, since the text now holds the passphrase.
    if (write_file_atomic(path, with_values(*text, values), 0600) != 0) {
        vl_loginfo(FACILITY, "cannot write %s", path);
        return -1;
    }
    return 0;
}
