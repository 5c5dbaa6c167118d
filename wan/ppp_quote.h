// Values in pppd's option and secrets files.
//
// pppd reads a word in quotes with backslash escapes (\\, \", \', \n, \r,
// \t and three-digit octal \ooo), so any value, quotes, blanks and line
// breaks included, can be written so that pppd reads exactly that value, and
// the file still holds it on one line.
#pragma once

#include <string>
#include <string_view>

namespace wan {

// value in quote characters q ('\'' or '"'), escaped for pppd.
std::string ppp_quoted(std::string_view value, char q);
// The secrets line: "\"USER\" * \"PASSWORD\" *" and a line feed, each quoted.
std::string ppp_secrets_line(std::string_view user, std::string_view password);
// Writes one secrets file (created with mode 0600); 0 on success.
int write_ppp_secrets(const char *path, std::string_view user, std::string_view password);

}  // namespace wan
