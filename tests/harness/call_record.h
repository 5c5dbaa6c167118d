// The file format of recorded shim calls: one call per line, each field
// followed by a TAB; backslash, TAB and newline inside a field are written as
// \\, \t and \n. Every other byte is kept as it is, so an argument vector of
// any bytes (except NUL, which argv cannot hold) reads back exactly, and an
// empty argument stays distinguishable from no argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace harness {

inline std::string encode_call(const std::vector<std::string> &fields) {
    std::string line;
    for (const auto &field : fields) {
        for (char c : field) {
            switch (c) {
                case '\\': line += "\\\\"; break;
                case '\t': line += "\\t"; break;
                case '\n': line += "\\n"; break;
                default: line += c;
            }
        }
        line += '\t';
    }
    line += '\n';
    return line;
}

inline std::vector<std::vector<std::string>> decode_calls(std::string_view text) {
    std::vector<std::vector<std::string>> calls;
    std::vector<std::string> fields;
    std::string field;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            calls.push_back(std::move(fields));
            fields.clear();
        } else if (c == '\t') {
            fields.push_back(std::move(field));
            field.clear();
        } else if (c == '\\' && i + 1 < text.size()) {
            char e = text[++i];
            field += e == 't' ? '\t' : e == 'n' ? '\n' : e;
        } else {
            field += c;
        }
    }
    return calls;
}

}  // namespace harness
