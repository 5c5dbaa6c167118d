// Words of the shell scripts the system writes for daemons to run (event
// scripts, rule scripts): each value a script holds is one word the shell
// reads back literally, never code.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// word as it stands when the shell gives none of its characters a meaning
// (letters, digits and "%+,-./:=@_"), else in single quotes, a quote in it
// written as '\''. The empty word is ''.
std::string sh_quote(std::string_view word);

// One command line: the words, each quoted as needed, joined by blanks.
std::string sh_command(std::initializer_list<std::string_view> words);
std::string sh_command(const std::vector<std::string> &words);
