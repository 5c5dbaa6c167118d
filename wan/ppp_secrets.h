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
// Writes one secrets file (created with mode 0600); 0 on success. A failure
// is logged under facility as `what` could not be done.
int write_ppp_secrets(const char *facility, const char *what, const char *path, std::string_view user,
                      std::string_view password);
// "/tmp/ppp/pap-secrets", then "/tmp/ppp/chap-secrets"; false at the first
// that cannot be written.
bool write_ppp_secret_files(const char *facility, const char *what, std::string_view user,
                            std::string_view password);

}  // namespace wan
