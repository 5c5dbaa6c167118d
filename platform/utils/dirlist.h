// Listing folders.
#pragma once

#include <string>
#include <vector>

// Names of the entries of dir (without "." and ".."), in byte order; empty
// when dir cannot be read.
std::vector<std::string> list_dir(const char *dir);
