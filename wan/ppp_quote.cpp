/*
 * Turns a value into one escaped, quoted word for pppd, joins two such words into a secrets line,
 * and writes that line to a file with mode 0600.
 */
#include "wan/ppp_quote.h"

#include "platform/utils/files.h"
#include "platform/utils/strings.h"

namespace wan {

std::string ppp_quoted(std::string_view value, char q) {
    std::string out(1, q);
    // Bytes are unsigned so that those from 0x80 up are copied unchanged; a line feed becomes
    // \012.
    for (unsigned char c : value) {
        if (c == '\\' || c == '"' || c == '\'')
            out += '\\', out += static_cast<char>(c);
        else if (c < 0x20 || c == 0x7f)
            out += vl_sprintf("\\%03o", c);
        else
            out += static_cast<char>(c);
    }
    out += q;
    return out;
}

std::string ppp_secrets_line(std::string_view user, std::string_view password) {
    return ppp_quoted(user, '"') + " * " + ppp_quoted(password, '"') + " *\n";
}

int write_ppp_secrets(const char *path, std::string_view user, std::string_view password) {
    return write_file_atomic(path, ppp_secrets_line(user, password), 0600);
}

}  // namespace wan
