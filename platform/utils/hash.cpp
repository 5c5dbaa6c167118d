/*
 * Turns bytes into fixed-width text; the file form reads the whole file into memory first.
 */
#include "platform/utils/hash.h"

#include <cstdint>
#include <cstdio>

#include "platform/utils/files.h"

std::string hash_string(std::string_view text) {
    // Empty text leaves this start value unchanged and gives "cbf29ce484222325".
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

std::optional<std::string> hash_file_string(const char *path) {
    auto text = read_file(path);
    if (!text) return std::nullopt;
    return hash_string(*text);
}
