// List tokenising: blank-separated lists and ">"-joined entry fields.
#include "platform/utils/strings.h"

namespace {

// Entry fields are joined by this character throughout the settings.
constexpr char ENTRY_FIELD_SEPARATOR = '>';

// The next token of s at or after pos (runs of delimiters skipped); pos is
// moved past it. Empty when only delimiters are left.
std::string_view next_token(std::string_view s, size_t &pos, std::string_view delims) {
    // Leading delimiters are skipped first, so an empty token can only mean the end of the list;
    // callers use it as their stop sign.
    size_t start = s.find_first_not_of(delims, pos);
    if (start == std::string_view::npos) {
        pos = s.size();
        return {};
    }
    size_t end = s.find_first_of(delims, start);
    if (end == std::string_view::npos)
        end = s.size();
    // pos rests on the delimiter itself, and the next call skips it.
    pos = end;
    return s.substr(start, end - start);
}

}  // namespace

// Copies the next token into word and returns the place where it ended, which the caller passes
// back in to go on. With "a b" the first call gives "a" and returns a pointer to " b"; an empty
// word marks the end.
const char *foreach_last(const char *cursor, char *word, const char *delims, size_t size) {
    if (!cursor)
        cursor = "";
    std::string_view rest(cursor);
    size_t pos = 0;
    std::string_view token = next_token(rest, pos, delims ? delims : " ");
    if (size > 0) {
        // A token too long for word is cut to size - 1 bytes, yet the returned cursor still passes
        // the whole token. A size of 0 leaves word untouched.
        size_t n = token.size() < size - 1 ? token.size() : size - 1;
        token.copy(word, n);
        word[n] = '\0';
    }
    return cursor + pos;
}

const char *foreach_first(const char *list, char *word, const char *delims, size_t size) {
    return foreach_last(list, word, delims, size);
}

std::vector<std::string> foreach_words(std::string_view list, const char *delims, size_t size) {
    std::vector<std::string> words;
    std::string_view ds = delims ? delims : " ";
    size_t pos = 0;
    // A size of 0 keeps tokens whole; otherwise vl_cut applies the limit.
    for (std::string_view t = next_token(list, pos, ds); !t.empty(); t = next_token(list, pos, ds))
        words.push_back(size ? vl_cut(t, size) : std::string(t));
    return words;
}

std::optional<std::string> getentrybyidx(std::string_view entry, int idx) {
    if (idx < 0)
        return std::nullopt;
    size_t start = 0;
    // Each separator counts here, so empty fields keep their place: in "a>>c" index 1 is an empty
    // string, index 2 is "c" and index 3 is nullopt.
    for (int i = 0; i < idx; ++i) {
        size_t sep = entry.find(ENTRY_FIELD_SEPARATOR, start);
        if (sep == std::string_view::npos)
            return std::nullopt;
        start = sep + 1;
    }
    size_t end = entry.find(ENTRY_FIELD_SEPARATOR, start);
    return std::string(entry.substr(start, end == std::string_view::npos ? end : end - start));
}

std::optional<std::string> getentrybyidx_d(std::string_view entry, int idx, const char *delims) {
    if (idx < 0)
        return std::nullopt;
    std::string_view ds = delims ? delims : " ";
    size_t pos = 0;
    // Runs of delimiters count as one, so empty fields cannot be addressed: "a  c" split at blanks
    // has "c" at index 1. The loop ends at the wanted token or when none is left.
    for (int i = 0;; ++i) {
        std::string_view t = next_token(entry, pos, ds);
        if (t.empty())
            return std::nullopt;
        if (i == idx)
            return std::string(t);
    }
}
