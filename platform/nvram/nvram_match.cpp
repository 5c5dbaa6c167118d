// The read forms built on nvram_get: integers, comparisons, defaults, keys
// built printf-style, prefixed keys and word lists.
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string_view>

#include "platform/nvram/nvram.h"
#include "platform/nvram/nvram_internal.h"

namespace {

using nvram_internal::format_key;
using nvram_internal::KeyBuffer;

// A value is a number only when it is wholly a decimal integer in int range
// (an optional sign, then digits); "12abc", "" and " 1" are not.
bool parse_int(const char *text, int *out) {
    if (!text) return false;
    // strtol() would skip leading blanks and return 0 for text without digits, so a digit is
    // required right after the optional sign; "+-5" fails here.
    const char *digits = (*text == '-' || *text == '+') ? text + 1 : text;
    if (*digits < '0' || *digits > '9') return false;
    char *end = nullptr;
    // strtol() sets errno on overflow but does not clear it on success, so an older ERANGE would
    // reject a good number.
    errno = 0;
    long value = strtol(text, &end, 10);
    // ERANGE catches what long cannot hold; the INT bounds matter where long is wider than int.
    if (*end || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    *out = static_cast<int>(value);
    return true;
}

// Unset, malformed and "0" all give 0; callers that must tell them apart need the text.
int as_int(const char *text) {
    int value = 0;
    return parse_int(text, &value) ? value : 0;
}

// Text that is no number matches nothing, not even 0, although as_int() turns it into 0.
bool same_int(const char *text, int match) {
    int value = 0;
    return parse_int(text, &value) && value == match;
}

// Null counts as "", so an unset key matches an empty string.
bool same_text(const char *value, const char *match) {
    return strcmp(value ? value : "", match ? match : "") == 0;
}

}  // namespace

int nvram_geti(const char *name) {
    return as_int(nvram_get(name));
}

int nvram_match(const char *name, const char *match) {
    return same_text(nvram_get(name), match);
}

int nvram_invmatch(const char *name, const char *match) {
    return !nvram_match(name, match);
}

int nvram_matchi(const char *name, int match) {
    return same_int(nvram_get(name), match);
}

// True also when the key is unset or its value is not a number.
int nvram_invmatchi(const char *name, int match) {
    return !nvram_matchi(name, match);
}

const char *nvram_nget(const char *fmt, ...) {
    KeyBuffer key;
    va_list args;
    va_start(args, fmt);
    const char *name = format_key(key, fmt, args);
    va_end(args);
    // A key too long to be stored reads like an unset one.
    return name ? nvram_safe_get(name) : "";
}

int nvram_ngeti(const char *fmt, ...) {
    KeyBuffer key;
    va_list args;
    va_start(args, fmt);
    const char *name = format_key(key, fmt, args);
    va_end(args);
    return name ? nvram_geti(name) : 0;
}

int nvram_nmatch(const char *match, const char *fmt, ...) {
    KeyBuffer key;
    va_list args;
    va_start(args, fmt);
    const char *name = format_key(key, fmt, args);
    va_end(args);
    return same_text(name ? nvram_get(name) : nullptr, match);
}

const char *nvram_default_get(const char *name, const char *def) {
    const char *value = nvram_get(name);
    // Only a null from nvram_get() selects def; a key set to "" returns "".
    return value ? value : def ? def : "";
}

int nvram_default_geti(const char *name, int def) {
    const char *value = nvram_get(name);
    // A set value that is not a number gives 0, not def.
    return value ? as_int(value) : def;
}

int nvram_default_match(const char *name, const char *match, const char *def) {
    return same_text(nvram_default_get(name, def), match);
}

int nvram_default_matchi(const char *name, int match, int def) {
    const char *value = nvram_get(name);
    // With the key unset, def stands in for the value; a value such as "abc" matches no number,
    // even when def equals match.
    return value ? same_int(value, match) : def == match;
}

const char *nvram_prefix_get(const char *name, const char *prefix) {
    KeyBuffer key;
    // The prefix comes first in the key although it is the second argument: "ssid" with "wl0"
    // reads "wl0_ssid".
    int n = snprintf(key, sizeof key, "%s_%s", prefix ? prefix : "", name ? name : "");
    // snprintf() returns the length the full key needs, so a key cut to fit the buffer is noticed
    // and never looked up.
    return n < 0 || static_cast<size_t>(n) > NVRAM_MAX_KEY ? "" : nvram_safe_get(key);
}

int nvhas(const char *name, const char *word) {
    if (!word || !*word) return 0;
    bool found = false;
    // Whole words are compared: "wan" is not found in "wan0 lan".
    nvram_internal::for_each_word(nvram_safe_get(name), [&](std::string_view w) { found = found || w == word; });
    return found;
}
