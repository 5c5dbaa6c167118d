// Parts of web addresses built from settings.
#pragma once

#include <string>
#include <string_view>

// value percent-encoded for a query: every byte but the unreserved URL
// characters (letters, digits, '-', '.', '_', '~') as "%XX", so the value
// can neither end its item ('&', '#') nor mean anything to a shell.
std::string url_encode(std::string_view value);
