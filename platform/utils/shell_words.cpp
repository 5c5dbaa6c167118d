/*
 * Turns a list of words into one shell line: both sh_command overloads share one template, which
 * passes each word through sh_quote and puts a blank between the results.
 */
#include "platform/utils/shell_words.h"

#include <cctype>

namespace {

bool plain(unsigned char c) {
    return std::isalnum(c) || std::string_view("%+,-./:=@_").find(static_cast<char>(c)) != std::string_view::npos;
}

template <typename Words>
std::string joined(const Words &words) {
    std::string line;
    for (const auto &word : words) {
        // An empty line can only mean the first word: even an empty word adds '' to it, so no
        // later word loses its blank.
        if (!line.empty()) line += ' ';
        line += sh_quote(word);
    }
    return line;
}

}  // namespace

std::string sh_quote(std::string_view word) {
    bool needs_quotes = word.empty();
    for (unsigned char c : word) needs_quotes = needs_quotes || !plain(c);
    if (!needs_quotes) return std::string(word);
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string sh_command(std::initializer_list<std::string_view> words) { return joined(words); }
std::string sh_command(const std::vector<std::string> &words) { return joined(words); }
