#include "firewall/rule_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "firewall/text_buffer.h"
#include "platform/utils/volatile_file.h"
#include "platform/utils/log.h"

namespace {

TextBuffer rule_text;
TextBuffer deferred_text;

// What the soundness checks look at, found in one pass.
struct LineShape {
    size_t newlines = 0, returns = 0;
    bool double_blank = false;  // two blanks in a row, or a blank at the end of a line
};

size_t count_of(std::string_view s, char c) {
    size_t n = 0;
    for (const char *p = s.data(), *end = p + s.size();
         (p = static_cast<const char *>(memchr(p, c, static_cast<size_t>(end - p)))) != nullptr; ++p)
        ++n;
    return n;
}

// A blank followed by a blank, a line break or the end.
bool blank_without_word(std::string_view s) {
    const char *p = s.data(), *end = p + s.size();
    while ((p = static_cast<const char *>(memchr(p, ' ', static_cast<size_t>(end - p)))) != nullptr) {
        if (++p == end || *p == ' ' || *p == '\n')
            return true;
    }
    return false;
}

LineShape shape_of(std::string_view s) {
    LineShape shape;
    shape.newlines = count_of(s, '\n');
    shape.returns = count_of(s, '\r');
    shape.double_blank = blank_without_word(s);
    return shape;
}

// A formatted text is sound when its values added no line break of their own.
bool same_breaks(const LineShape &fmt, const LineShape &text) {
    return text.newlines == fmt.newlines && text.returns == fmt.returns;
}

// Options that must be followed by a value; a rule that gives one of them
// nothing (an empty setting) would shift every later word.
constexpr std::string_view VALUE_OPTIONS[] = {
    "-i", "-o", "-s", "-d", "-p", "-m", "-j", "--dport", "--sport", "--to", "--to-destination",
    "--to-source", "--mac-source", "--mac-destination", "--l7proto", "--set-mark", "--destination"};

bool needs_value(std::string_view word) {
    if (word.size() < 2 || word[0] != '-')
        return false;
    for (std::string_view o : VALUE_OPTIONS)
        if (word == o)
            return true;
    return false;
}

// The first option of a one-line rule that has no value, or "". Only a line
// with two blanks in a row or a blank at its end can have one (the values
// are checked to be non-empty words); the others need no closer look.
std::string_view option_without_value(std::string_view line, const LineShape &shape) {
    if (!shape.double_blank)
        return {};
    std::string_view pending;  // an option still waiting for its value
    size_t i = 0, n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\n'))
            ++i;
        size_t start = i;
        while (i < n && line[i] != ' ' && line[i] != '\n')
            ++i;
        if (start == i)
            break;
        std::string_view word = line.substr(start, i - start);
        if (!pending.empty() && word[0] == '-')
            return pending;
        pending = needs_value(word) ? word : std::string_view();
    }
    return pending;
}

// What the values of one formatted text were like.
struct ValueShape {
    bool line_break = false;  // a value holds a line break
    bool odd_word = false;    // a value is empty, holds a blank or starts with '-'
};

// Copies a "%s" value, noting what it is like. Most values hold none of the
// characters looked for, and one scan for them also finds their end.
void append_value(TextBuffer &out, const char *v, ValueShape &shape) {
    size_t n = strcspn(v, "\n\r ");
    if (v[n]) {
        shape.line_break |= strpbrk(v + n, "\n\r") != nullptr;
        shape.odd_word |= strchr(v + n, ' ') != nullptr;
        n += strlen(v + n);
    }
    shape.odd_word |= n == 0 || *v == '-';
    out.append(v, n);
}

void append_int(TextBuffer &out, int value) {
    char digits[12];
    char *end = digits + sizeof digits, *p = end;
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do
        *--p = static_cast<char>('0' + magnitude % 10);
    while ((magnitude /= 10) != 0);
    if (value < 0)
        *--p = '-';
    out.append(p, static_cast<size_t>(end - p));
}

// Appends fmt formatted. The formats of the rule lines use only "%s" and
// "%d", which are done here directly (vsnprintf costs as much as the rest of
// a line's work), noting what the values were like; any other conversion
// goes to vsnprintf, and then the whole text counts as odd.
bool format_into(TextBuffer &out, const char *fmt, va_list ap, ValueShape &shape) {
    va_list copy;
    va_copy(copy, ap);
    size_t mark = out.size();
    bool plain = true;
    for (const char *p = fmt; *p && plain; ++p) {
        if (*p != '%') {
            const char *next = strchrnul(p, '%');
            out.append(p, static_cast<size_t>(next - p));
            p = next - 1;
        } else if (p[1] == 's') {
            const char *v = va_arg(copy, const char *);
            append_value(out, v ? v : "", shape);
            ++p;
        } else if (p[1] == 'd') {
            append_int(out, va_arg(copy, int));
            ++p;
        } else {
            plain = false;
        }
    }
    va_end(copy);
    if (plain)
        return true;
    out.cut(mark);
    va_copy(copy, ap);
    int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0)
        return false;
    vsnprintf(out.room(static_cast<size_t>(n) + 1), static_cast<size_t>(n) + 1, fmt, ap);
    out.commit(static_cast<size_t>(n));
    LineShape text = shape_of(std::string_view(out.at(mark), static_cast<size_t>(n))), format = shape_of(fmt);
    shape.line_break = !same_breaks(format, text);
    shape.odd_word = true;
    return true;
}

// Formats at the end of out; false (and out as it was) when a value would
// break the text: a line break of its own, or (rule) an option left
// without its value.
bool append_formatted(TextBuffer &out, bool rule, const char *fmt, va_list ap) {
    size_t mark = out.size();
    ValueShape values;
    if (!format_into(out, fmt, ap, values)) {
        out.cut(mark);
        return false;
    }
    std::string_view text(out.at(mark), out.size() - mark);
    if (values.line_break) {
        vl_loginfo("firewall", "rule left out: a value holds a line break");
    } else {
        std::string_view bad = rule && values.odd_word ? option_without_value(text, shape_of(text)) : std::string_view();
        if (bad.empty())
            return true;
        vl_loginfo("firewall", "rule left out: no value after %.*s in \"%.*s\"", static_cast<int>(bad.size()),
                   bad.data(), static_cast<int>(text.size()), text.data());
    }
    out.cut(mark);
    return false;
}

void append_rule_line(std::string_view prefix, const char *fmt, va_list ap) {
    size_t mark = rule_text.size();
    if (!prefix.empty()) {
        rule_text.append(prefix);
        rule_text.push(' ');
    }
    if (!append_formatted(rule_text, !prefix.empty(), fmt, ap)) {
        rule_text.cut(mark);
        return;
    }
    rule_text.push('\n');
}

}  // namespace

void rule_file_reset() {
    rule_text.clear();
    deferred_text.clear();
}

std::string_view rule_file_text() {
    return rule_text.view();
}

int rule_file_commit(const char *path) {
    return write_volatile_file(path, rule_text.view(), 0600);
}

#define RULE_WRITER(name, prefix)              \
    void name(const char *fmt, ...) {          \
        va_list ap;                            \
        va_start(ap, fmt);                     \
        append_rule_line(prefix, fmt, ap);     \
        va_end(ap);                            \
    }

RULE_WRITER(write_rule_text, std::string_view())
RULE_WRITER(emit_prerouting_rule, "-A PREROUTING")
RULE_WRITER(emit_postrouting_rule, "-A POSTROUTING")
RULE_WRITER(emit_forward_rule, "-A FORWARD")
RULE_WRITER(emit_input_rule, "-A INPUT")
RULE_WRITER(emit_upnp_rule, "-A upnp")
RULE_WRITER(emit_chain_rule, "-A")
RULE_WRITER(insert_ttl_rule, "-I POSTROUTING")

void deferred_filter_reset() {
    deferred_text.clear();
}

void defer_filter_rule(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    append_formatted(deferred_text, true, fmt, ap);
    va_end(ap);
}

void flush_deferred_filter_rules() {
    // Written as one text followed by a line break, which leaves an empty
    // line after the block.
    if (!deferred_text.empty()) {
        rule_text.append(deferred_text.view());
        rule_text.push('\n');
    }
    deferred_text.clear();
}
