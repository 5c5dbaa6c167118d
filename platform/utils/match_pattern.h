// Fields of the access-restriction rule texts, marked "$NAME:value".
#pragma once

#include <string>

// The value of the field "$<name>:" in text (up to the next "$" or the end),
// cut to size-1 characters; def when the field is absent.
std::string find_match_pattern(const char *name, const char *text, const char *def, size_t size);
