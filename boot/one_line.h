// Values that go into line-oriented files or single-line kernel settings.
#pragma once

#include <string>
#include <string_view>

// The value up to its first line break or NUL; a cut is logged under
// facility with the setting's name.
std::string first_line_of(std::string_view value, const char *facility, const char *what);
