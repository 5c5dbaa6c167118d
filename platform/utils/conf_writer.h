// Lines of the configuration files written for outside daemons (all but the
// firewall's rule file, which has its own writer).
//
// A value meant to be one word or one line never carries a line break or a
// NUL into a file: it is cut at the first CR, LF or NUL and the cut is logged
// once, naming the setting. How a value is written after its directive is the
// daemon's grammar: one per daemon below, a plain form or a function of its
// own; a new daemon adds one.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// The value up to its first CR, LF or NUL; a cut is logged under facility,
// naming what (the setting), never showing the value.
std::string first_line_of(std::string_view value, const char *facility, const char *what);

// A daemon's grammar: the line "directive value" as that daemon reads it.
// A grammar that escapes line breaks (pppd) gets every value whole; for the
// others the writer cuts a value that would break the line.
using ConfGrammar = std::string (*)(std::string_view directive, std::string_view value);

// The plain forms most daemons share; a daemon's grammar below names one of
// them or is a function of its own where values are quoted or escaped.
// `directive value`
std::string blank_separated_line(std::string_view directive, std::string_view value);
// `directive=value`
std::string equals_line(std::string_view directive, std::string_view value);
// `directive = value`
std::string spaced_equals_line(std::string_view directive, std::string_view value);
// `directive<TAB>value`
std::string tab_separated_line(std::string_view directive, std::string_view value);
// `directive value;`, a statement ended by ';'
std::string statement_line(std::string_view directive, std::string_view value);

// pppd option files: `directive 'value'`, with pppd_quoted escapes.
std::string pppd_line(std::string_view directive, std::string_view value);
// inadyn: `directive = "value"`, with inadyn_quoted escapes.
std::string inadyn_line(std::string_view directive, std::string_view value);
// dnsmasq: `directive=value`, the value as it stands (values are checked
// names, addresses and numbers before they get here).
inline constexpr ConfGrammar dnsmasq_line = equals_line;
// xl2tpd: `directive = value`, the value up to the end of the line.
inline constexpr ConfGrammar xl2tpd_line = spaced_equals_line;
// bpalogin: `directive value`, the value up to the end of the line.
inline constexpr ConfGrammar bpalogin_line = blank_separated_line;
// snmpd: `directive value`; a free-text directive (syslocation) takes the
// value to the end of the line, others read it as blank-separated words, so
// the caller checks a value that must be one word (a community).
inline constexpr ConfGrammar snmpd_line = blank_separated_line;
// hostapd: `directive=value`, the value up
// to the end of the line as it stands.
inline constexpr ConfGrammar hostapd_line = equals_line;
// The DHCPv6 client and server (one parser for both): `directive value;`,
// a statement ended by ';' (values are checked words, numbers and addresses,
// or a name between double quotes).
inline constexpr ConfGrammar dhcp6_line = statement_line;
// radvd: `directive value;`, likewise.
inline constexpr ConfGrammar radvd_line = statement_line;
// The multicast proxy: `directive value`, words separated by blanks.
inline constexpr ConfGrammar igmpproxy_line = blank_separated_line;
// The DHCP relay: `directive<TAB>value`, fields separated by tabs.
inline constexpr ConfGrammar dhcpfwd_line = tab_separated_line;
// pptpd.conf: `directive value`, the value up to the end of the line.
inline constexpr ConfGrammar pptpd_line = blank_separated_line;
// The RADIUS client configuration of pppd's RADIUS plug-in: `directive
// value`, the value up to the end of the line.
inline constexpr ConfGrammar radiusclient_line = blank_separated_line;
// FreeRADIUS configuration files: `directive = 'value'`, with
// freeradius_quoted (callers check freeradius_config_safe first).
std::string freeradius_line(std::string_view directive, std::string_view value);
// OpenVPN: `directive value`, the value one parameter (openvpn_quoted).
std::string openvpn_line(std::string_view directive, std::string_view value);
// wpa_supplicant string fields (ssid, identity, password, phase1, ...):
// `directive="value"`, or `directive=HEX` (the value's bytes as hex
// digits) when the value holds a double quote or a byte outside printable
// ASCII; so any value, line breaks too, reads back exactly. Fixed and
// numeric lines go in as the program's own text (ConfFile::add).
std::string wpa_supplicant_line(std::string_view directive, std::string_view value);
// The mesh routing daemon: `directive<TAB>value`; values are checked numbers,
// addresses and names (its blocks and quoted words are the writer's own text).
inline constexpr ConfGrammar olsrd_line = tab_separated_line;
// The routing suite's daemons (one command language for all): `directive
// value`, words separated by blanks; values are checked before they get here.
inline constexpr ConfGrammar quagga_line = blank_separated_line;
// The authentication-server portal gateway: `directive value`; its blocks
// ("NAME {" ... "}") are the writer's own text, values checked words.
inline constexpr ConfGrammar wifidog_line = blank_separated_line;
// The splash-page portal gateway: `directive<TAB>value`, likewise.
inline constexpr ConfGrammar splashd_line = tab_separated_line;
// Samba's smb.conf: `directive = value`, the value up to the end of the line.
// A value ending in a backslash would continue on the next line, so callers
// check samba_value_safe first.
inline constexpr ConfGrammar samba_line = spaced_equals_line;
// True when value stays one value of one smb.conf line: no control character
// and no backslash at its end.
bool samba_value_safe(std::string_view value);

// The hotspot daemon: `directive value`, the value up to the end of the line
// (values are checked words, addresses, names and lists before they get here).
inline constexpr ConfGrammar chilli_line = blank_separated_line;

// value in quote characters q ('\'' or '"') as pppd reads a word: '\\', '"'
// and '\'' escaped with a backslash, control characters (line breaks too) as
// three-digit octal escapes, so pppd reads back exactly value.
std::string pppd_quoted(std::string_view value, char q);
// value as a wpa_supplicant string: quoted, or hex as above.
std::string wpa_supplicant_string(std::string_view value);
// value between double quotes as inadyn reads a string: '\\', '"' and '$'
// (its "${NAME}" expansion) escaped with a backslash. No line breaks: the
// writer cuts before.
std::string inadyn_quoted(std::string_view value);
// value as one parameter of an OpenVPN configuration line: as it stands when
// it holds no blank, quote or backslash and starts no comment ('#', ';'),
// else between double quotes with '\\' and '"' escaped. No line breaks: the
// writer cuts before.
std::string openvpn_quoted(std::string_view value);

// value in single quotes as FreeRADIUS's configuration reads it: there a
// backslash escapes a quote only and stands for itself before anything else,
// so "'" is written "\'" and every other character as it is.
std::string freeradius_quoted(std::string_view value);
// True when freeradius_quoted(value) reads back as value: no control
// character, no backslash right before a quote or at the end.
bool freeradius_config_safe(std::string_view value);
// value in single quotes as FreeRADIUS's users files read it (their reader
// takes backslash escapes: "\\" and "\'" stand for a backslash and a quote;
// nothing inside is expanded). Control characters are the caller's to refuse.
std::string freeradius_users_quoted(std::string_view value);

struct ConfRow;
// What a row's check makes of its setting: the text after the directive, ""
// for the directive alone (a flag), or nothing to leave the row out.
using RowCheck = std::optional<std::string> (*)(const ConfRow &row);

// One line of a file that is mostly fixed directives fed by settings.
struct ConfRow {
    const char *setting;
    RowCheck check;
    const char *directive;
    int fallback = 0;  // setting_number: the number when the setting is absent
};

// Checks for rows.
std::optional<std::string> setting_on(const ConfRow &row);       // "1": the directive alone
std::optional<std::string> yes_unless_zero(const ConfRow &row);  // "no" for "0", else "yes"
// The setting as a decimal number (0 when it is none), fallback when absent.
std::optional<std::string> setting_number(const ConfRow &row);

// The text of one configuration file, written line by line.
struct ConfFile {
    const char *facility;  // names the daemon in log lines about cut values
    ConfGrammar grammar;
    std::string text{};

    // A line of the program's own text (fixed words and checked values).
    ConfFile &add(std::string_view line);
    // "directive value" in the file's grammar; value cut where it would break
    // the line (logged once, naming what).
    ConfFile &line(std::string_view directive, std::string_view value, const char *what);
    // A row: its check on its setting decides whether and what is written.
    ConfFile &row(const ConfRow &row);
    ConfFile &rows(std::span<const ConfRow> rows);
    // The user's own configuration text, as given (no line feed added): that
    // is what such settings are for.
    ConfFile &raw(std::string_view user_text);
};
