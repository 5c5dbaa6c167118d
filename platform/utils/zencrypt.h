// Password hashes of the router's account: MD5-crypt ("$1$salt$hash") through
// the system's crypt library.
#pragma once

#include <string>
#include <string_view>

// The MD5-crypt hash of text with a fresh random 8-character salt; "" when the
// crypt library or the random source fails.
std::string zencrypt(std::string_view text);

// True when hash is one well-formed MD5-crypt hash: "$1$", a salt of 1 to 8
// characters, "$", and 22 characters, all from the crypt alphabet
// [./0-9A-Za-z]. Such a value holds no ':' and no line break, so it is safe as
// a field of the account files.
bool is_md5crypt_hash(std::string_view hash);
