// The rules keys and values must follow, and the reason of the last failure.
#include <stdarg.h>
#include <stdio.h>

#include "platform/nvram/nvram.h"
#include "platform/nvram/nvram_internal.h"

namespace nvram_internal {

namespace {

// Kept as plain storage: no constructor runs at start-up.
char last_error[512];

// Longest part of a key shown in a message.
constexpr size_t SHOWN_KEY = 64;

}  // namespace

int fail(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vsnprintf(last_error, sizeof last_error, fmt, args);
    va_end(args);
    return -1;
}

// The reasons spell the limits out; keep them in step with nvram.h.
static_assert(NVRAM_MAX_KEY == 255 && NVRAM_MAX_VALUE == 256 * 1024);

const char *check_key(std::string_view key) {
    if (key.empty()) return "the key is empty";
    if (key.size() > NVRAM_MAX_KEY) return "the key is longer than 255 bytes";
    for (char c : key) {
        if (c == '=') return "the key contains '='";
        if (c == '\n') return "the key contains a line break";
        if (c == '\0') return "the key contains a NUL byte";
    }
    return "";
}

const char *check_value(std::string_view value) {
    if (value.size() > NVRAM_MAX_VALUE) return "the value is longer than 262144 bytes";
    if (value.find('\0') != std::string_view::npos) return "the value contains a NUL byte";
    return "";
}

const char *format_key(KeyBuffer &buffer, const char *fmt, va_list args) {
    if (!fmt) return nullptr;
    int n = vsnprintf(buffer, sizeof buffer, fmt, args);
    return n < 0 || static_cast<size_t>(n) > NVRAM_MAX_KEY ? nullptr : buffer;
}

std::string quote_key(std::string_view key) {
    std::string shown = "\"";
    for (unsigned char c : key.substr(0, SHOWN_KEY)) {
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '"' || c == '\\') {
            shown += '\\';
            shown += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char hex[5];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += hex;
        } else {
            shown += static_cast<char>(c);
        }
    }
    shown += key.size() > SHOWN_KEY ? "\"..." : "\"";
    return shown;
}

}  // namespace nvram_internal

const char *nvram_last_error() {
    return nvram_internal::last_error;
}

const char *nvram_check(const char *name, const char *value) {
    if (!name) return "no key given";
    const char *why = nvram_internal::check_key(name);
    if (*why || !value) return why;
    return nvram_internal::check_value(value);
}
