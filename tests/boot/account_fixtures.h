// What the account and remote-shell tests share: the factory login seeded as
// after a reset, the router image's account lookups, and MD5-crypt checks.
#pragma once

#include <crypt.h>

#include <map>
#include <memory>
#include <string>

#include "boot/factory_login.h"
#include "tests/harness/sandbox.h"

namespace account_test {

// True when hash is the MD5-crypt hash of password.
inline bool crypt_matches(const std::string &password, const std::string &hash) {
    if (hash.rfind("$1$", 0) != 0) return false;
    auto data = std::make_unique<crypt_data>();
    const char *out = crypt_r(password.c_str(), hash.c_str(), data.get());
    return out && hash == out;
}

// The settings of a router fresh from a factory reset.
inline void seed_factory_login(const harness::Sandbox &sb, std::map<std::string, std::string> more = {}) {
    more["http_username"] = FACTORY_HTTP_USERNAME_HASH;
    more["http_passwd"] = FACTORY_HTTP_PASSWD_HASH;
    sb.seed(more);
}

// As on the router, "/etc/passwd" is the generated account file and account
// lookups read files only (the host's name service would answer for root).
inline void router_account_lookups(const harness::Sandbox &sb) {
    harness::RunResult r = sb.sh(
        "mkdir -p /tmp/etc && ln -sf /tmp/etc/passwd /etc/passwd && ln -sf /tmp/etc/group /etc/group && "
        "rm -f /etc/nsswitch.conf && printf 'passwd: files\\ngroup: files\\nshadow: files\\nhosts: files\\n' "
        "> /etc/nsswitch.conf");
    ASSERT_EQ(r.status, 0) << r.err;
}

}  // namespace account_test
