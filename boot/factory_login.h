// The factory default web login (user name and password, both MD5-crypt
// hashes). They are build configuration, never part of the source: the build
// generates "boot/factory_credentials.h" from factory_credentials.h.in.
#pragma once

#if __has_include("boot/factory_credentials.h")
#include "boot/factory_credentials.h"
#else
#warning "boot/factory_credentials.h not generated: a factory reset leaves the web login unusable"
inline constexpr const char FACTORY_HTTP_USERNAME_HASH[] = "";
inline constexpr const char FACTORY_HTTP_PASSWD_HASH[] = "";
#endif
