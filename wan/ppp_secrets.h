// pppd's secrets files.
//
// Each word is quoted with pppd_quoted (platform/utils/conf_writer.h), so
// any user name or password, quotes, blanks and line breaks included, is
// read back exactly and the file still holds it on one line.
#pragma once

#include <string>
#include <string_view>

namespace wan {

// The secrets line: "\"USER\" * \"PASSWORD\" *" and a line feed, each quoted.
std::string ppp_secrets_line(std::string_view user, std::string_view password);
// Writes one secrets file (created with mode 0600); 0 on success.
int write_ppp_secrets(const char *path, std::string_view user, std::string_view password);

}  // namespace wan
