#include "wan/ppp_secrets.h"

#include "platform/utils/conf_writer.h"
#include "platform/utils/files.h"

namespace wan {

std::string ppp_secrets_line(std::string_view user, std::string_view password) {
    return pppd_quoted(user, '"') + " * " + pppd_quoted(password, '"') + " *\n";
}

int write_ppp_secrets(const char *path, std::string_view user, std::string_view password) {
    return write_file_atomic(path, ppp_secrets_line(user, password), 0600);
}

}  // namespace wan
