// Short stable hashes of texts and files, for noticing that a hardware list
// changed between boots.
//
// The hash is 64-bit FNV-1a (offset basis 0xcbf29ce484222325, prime
// 0x100000001b3) over the bytes, written as 16 lower-case hexadecimal digits.
// It is not a secure hash; it only has to be the same for the same bytes on
// every boot and every build, which FNV-1a is (no seed, no platform word size).
#pragma once

#include <optional>
#include <string>
#include <string_view>

std::string hash_string(std::string_view text);
// The hash of the file's whole contents; nullopt when it cannot be read.
std::optional<std::string> hash_file_string(const char *path);
