/*
 * Builds one secrets line from a user name and password and writes it for both PAP and CHAP.
 */
#include "wan/ppp_secrets.h"

#include "platform/utils/conf_writer.h"
#include "platform/utils/files.h"

namespace wan {

std::string ppp_secrets_line(std::string_view user, std::string_view password) {
    // The stars match any server and any address.
    return pppd_quoted(user, '"') + " * " + pppd_quoted(password, '"') + " *\n";
}

int write_ppp_secrets(const char *facility, const char *what, const char *path, std::string_view user,
                      std::string_view password) {
    return write_file_or_log(facility, what, path, ppp_secrets_line(user, password), 0600);
}

bool write_ppp_secret_files(const char *facility, const char *what, std::string_view user,
                            std::string_view password) {
    // If the second write fails, the new pap-secrets stays in place, so false can mean half done.
    for (const char *path : {"/tmp/ppp/pap-secrets", "/tmp/ppp/chap-secrets"})
        if (write_ppp_secrets(facility, what, path, user, password) != 0)
            return false;
    return true;
}

}  // namespace wan
