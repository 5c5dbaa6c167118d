// What this firmware build calls itself: version, build number, edition and
// dates, as the login prompt and the settings (os_version, os_date) show them.
#pragma once

namespace build_info {
inline constexpr const char *VERSION = "v3.0";
inline constexpr const char *BUILD_NUMBER = "58785";
inline constexpr const char *EDITION = "std";
inline constexpr const char *BUILD_DATE = "Dec  5 2024";  // the compiler's __DATE__ form
inline constexpr const char *RELEASE_DATE = "12/05/24";
inline constexpr const char *MAKER_NOTICE = "(c) 2024 The Velmar Project";
}  // namespace build_info
