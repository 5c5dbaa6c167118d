// Bounded strings and list tokenising.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Bounded format / append into a C buffer; always terminated.
int vl_snprintf(char *buf, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
char *vl_strncat(char *dst, const char *src, size_t size);
void *vl_malloc(size_t size);  // never null: aborts when memory is gone

// What a buffer of `size` bytes keeps of s: at most size-1 characters.
std::string vl_cut(std::string_view s, size_t size);
// printf into a std::string.
std::string vl_sprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vl_vsprintf(const char *fmt, va_list ap) __attribute__((format(printf, 1, 0)));

// Cursor tokeniser: foreach_first copies the first token of list into word
// (cut to size), foreach_last the next one after cursor; both return the new
// cursor. The loop ends when word comes back empty.
const char *foreach_first(const char *list, char *word, const char *delims, size_t size);
const char *foreach_last(const char *cursor, char *word, const char *delims, size_t size);
// The same walk as a vector: the tokens of list, each cut to size (0: no cut).
std::vector<std::string> foreach_words(std::string_view list, const char *delims = " ", size_t size = 0);

// Field idx (from 0) of one list entry whose fields are joined by ">";
// nullopt when the entry has fewer fields. Empty fields between two ">" are kept.
std::optional<std::string> getentrybyidx(std::string_view entry, int idx);
// Same with an explicit delimiter set; runs of delimiters count as one
// (leading and trailing ones start or end no field).
std::optional<std::string> getentrybyidx_d(std::string_view entry, int idx, const char *delims);

// Appends word to a blank-separated list. strhas: the list holds the word.
void strspcattach(std::string &list, std::string_view word);
bool strhas(std::string_view list, std::string_view word);

// True when s holds a line break or a NUL (values meant to be one line).
bool has_line_break(std::string_view s);

// value with every from replaced by to.
std::string replaced(std::string value, char from, char to);
