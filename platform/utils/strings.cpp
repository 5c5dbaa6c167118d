// Bounded C strings and small text helpers.
#include "platform/utils/strings.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int vl_snprintf(char *buf, size_t size, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // n is the length the whole text needs, not what was stored: a result of size or more means
    // the text was cut.
    int n = vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

char *vl_strncat(char *dst, const char *src, size_t size) {
    if (size == 0)
        return dst;
    size_t len = strnlen(dst, size);
    if (len == size) {  // not terminated within the buffer: terminate, append nothing
        dst[size - 1] = '\0';
        return dst;
    }
    // size is the whole buffer, not the space left: with size 8 and "abcde" in dst, room is 2 and
    // "xyz" adds "xy".
    size_t room = size - len - 1;
    size_t n = strnlen(src, room);
    memcpy(dst + len, src, n);
    dst[len + n] = '\0';
    return dst;
}

void *vl_malloc(size_t size) {
    // malloc(0) may return null, which would look like exhausted memory and abort.
    void *p = malloc(size ? size : 1);
    if (!p) {
        static const char msg[] = "out of memory\n";
        ssize_t ignored = write(STDERR_FILENO, msg, sizeof msg - 1);
        (void)ignored;
        abort();
    }
    return p;
}

std::string vl_cut(std::string_view s, size_t size) {
    if (size == 0)
        return {};
    return std::string(s.substr(0, size - 1));
}

std::string vl_vsprintf(const char *fmt, va_list ap) {
    char small[256];
    va_list copy;
    // The first pass uses up the copy, so ap is still unread when a text of 256 characters or more
    // needs the second.
    va_copy(copy, ap);
    int n = vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0)
        return {};
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n), '\0');
    // The extra 1 is the string's own terminator, which vsnprintf writes as NUL; without it the
    // last character would be lost.
    vsnprintf(out.data(), out.size() + 1, fmt, ap);
    return out;
}

std::string vl_sprintf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string out = vl_vsprintf(fmt, ap);
    va_end(ap);
    return out;
}

void strspcattach(std::string &list, std::string_view word) {
    if (word.empty())
        return;
    if (!list.empty())
        list += ' ';
    list += word;
}

bool strhas(std::string_view list, std::string_view word) {
    if (word.empty())
        return false;
    // Whole tokens are compared, so "eth1" is not found in "eth10 eth2".
    for (const std::string &w : foreach_words(list, " \t\n"))
        if (w == word)
            return true;
    return false;
}

bool has_line_break(std::string_view s) {
    // The length 3 keeps the NUL in the set; a view made from the literal alone would end before
    // it.
    return s.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos;
}

std::string replaced(std::string value, char from, char to) {
    std::replace(value.begin(), value.end(), from, to);
    return value;
}
