// Appending to small state files (link lists that several events add to).
#pragma once

#include <string_view>

// Appends text to path in one write, creating the file (mode 0644) when
// missing; a symbolic link or another user's file is refused (open_own_file).
// 0 on success, else the errno value of the failure.
int append_to_file(const char *path, std::string_view text);
