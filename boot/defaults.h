// The factory default settings: the files "<subsystem>.conf" of
// FACTORY_DEFAULTS_DIR, one "key=value" per line. Blank lines and lines that
// start with '#' are skipped; the key is trimmed, the value is kept exactly
// as written up to the end of the line. A key defined twice keeps its first
// definition (files in name order), and the repeat is logged.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr const char *FACTORY_DEFAULTS_DIR = "/etc/velmar/defaults";

using DefaultsList = std::vector<std::pair<std::string, std::string>>;

// The defaults of every "*.conf" file of dir, in file-name order, then line order.
DefaultsList load_defaults_from(const char *dir);
DefaultsList load_defaults();  // from FACTORY_DEFAULTS_DIR

// The pairs of one file's text (same rules).
DefaultsList parse_defaults(std::string_view text);

// The factory default of key ("" when the defaults name none).
std::string factory_default(std::string_view key);

// A daemon switch read as "on unless it is 0", where an empty or absent value
// counts as the switch's factory default: "" must not open a port to the
// network that the factory setting keeps closed.
bool on_unless_zero(const char *key);
