/*
 * Makes salted password hashes with the system's crypt library and checks whether a string has the
 * shape of one. The prefix of the salt string makes crypt_r choose MD5-crypt. Its result must then
 * pass the same check that callers can use, so an error marker from the library comes back as an
 * empty string.
 */
#include "platform/utils/zencrypt.h"

#include <crypt.h>
#include <sys/random.h>

#include <algorithm>
#include <memory>

namespace {

constexpr std::string_view CRYPT_ALPHABET =
    "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::string_view MD5_PREFIX = "$1$";
constexpr size_t SALT_LEN = 8;
constexpr size_t MD5_HASH_LEN = 22;

bool in_alphabet(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return CRYPT_ALPHABET.find(c) != std::string_view::npos; });
}

std::string random_salt() {
    unsigned char bytes[SALT_LEN];
    // A short read counts as failure too, otherwise part of the salt would come from uninitialised
    // bytes.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return {};
    std::string salt(MD5_PREFIX);
    for (unsigned char b : bytes) salt += CRYPT_ALPHABET[b % CRYPT_ALPHABET.size()];  // 256 = 4 * 64
    return salt + "$";
}

}  // namespace

std::string zencrypt(std::string_view text) {
    const std::string salt = random_salt();
    if (salt.empty()) return {};
    // crypt_r needs a terminated string, which a string_view does not promise.
    const std::string phrase(text);
    auto data = std::make_unique<crypt_data>();  // large: keep it off the stack
    const char *hash = crypt_r(phrase.c_str(), salt.c_str(), data.get());
    if (!hash || !is_md5crypt_hash(hash)) return {};
    return hash;
}

bool is_md5crypt_hash(std::string_view hash) {
    if (hash.substr(0, MD5_PREFIX.size()) != MD5_PREFIX) return false;
    std::string_view rest = hash.substr(MD5_PREFIX.size());
    const size_t dollar = rest.find('$');
    // In "$1$ab$..." the rest starts at "ab", so dollar is 2, the salt's length.
    if (dollar == std::string_view::npos || dollar == 0 || dollar > SALT_LEN) return false;
    const std::string_view salt = rest.substr(0, dollar), digest = rest.substr(dollar + 1);
    return digest.size() == MD5_HASH_LEN && in_alphabet(salt) && in_alphabet(digest);
}
