// Small helpers the test folders share: settings tables, expected files from
// the source tree, and text split into lines.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace harness {

using Settings = std::map<std::string, std::string>;

// base with the changes applied on top.
inline Settings with(Settings base, const Settings &changes) {
    for (const auto &[k, v] : changes) base[k] = v;
    return base;
}

// A file of the source tree (expected outputs, case files); a missing file
// fails the test.
inline std::string source_file(const std::string &path) {
    std::ifstream in(std::string(VELMAR_SOURCE_DIR) + "/" + path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing source file " << path;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

}  // namespace harness
