// The dynamic-DNS provider table, in the numbering of `ddns_enable`. The
// identifiers are the daemon's own names for its provider plugins; number 5
// is the custom provider (server and path from settings). A number without a
// row starts nothing. To offer a provider, add its row.
#include <array>

#include "services/ddns_conf.h"

namespace {

constexpr DdnsProvider none{nullptr, nullptr};
constexpr DdnsProvider v4(const char *id) { return {id, nullptr}; }

constexpr std::array<DdnsProvider, 66> make_table() {
    std::array<DdnsProvider, 66> t{};
    for (DdnsProvider &p : t) p = none;
    t[1] = v4("default@dyndns.org");
    t[2] = v4("default@freedns.afraid.org");
    t[3] = v4("default@zoneedit.com");
    t[4] = v4("default@no-ip.com");
    t[5] = none;  // custom: written as its own section
    t[6] = v4("default@easydns.com");
    t[7] = v4("default@dnsomatic.com");
    t[7].period = "900";
    t[8] = v4("default@dynu.com");
    t[9] = v4("default@dnsexit.com");
    t[10] = v4("default@changeip.com");
    t[11] = v4("default@duckdns.org");
    t[11].password_only = true;
    t[12] = v4("default@sitelutions.com");
    t[13] = v4("default@dhis.org");
    t[14] = v4("default@ovh.com");
    t[15] = v4("default@loopia.com");
    t[16] = {"dyndns@he.net", "ipv6tb@he.net"};
    t[16].ipv6_replaces = true;
    t[17] = v4("default@selfhost.de");
    t[18] = v4("default@spdyn.de");
    t[19] = v4("default@strato.com");
    t[20] = v4("default@ddnss.de");
    t[21] = v4("default@gira.de");
    t[22] = v4("default@duiadns.net");
    t[23] = v4("default@cloudxns.net");
    t[24] = v4("dyndns@3322.org");
    t[25] = v4("default@dnspod.cn");
    t[26] = v4("default@pdd.yandex.ru");
    t[27] = v4("default@ipv4.dynv6.com");
    t[27].fixed_password = true;
    t[28] = v4("default@freemyip.com");
    t[28].password_only = true;
    t[29] = v4("default@cloudflare.com");
    t[30] = v4("default@domains.google.com");
    t[31] = v4("default@tunnelbroker.net");
    t[32] = v4("default@dynv6.com");
    t[32].fixed_password = true;
    t[33] = v4("ipv4@nsupdate.info");
    return t;
}

constexpr std::array<DdnsProvider, 66> PROVIDERS = make_table();

}  // namespace

const DdnsProvider *ddns_provider(int n) {
    if (n < 1 || n > 65) return nullptr;
    const DdnsProvider &p = PROVIDERS[n];
    return p.ipv4 || p.ipv6 || n == DDNS_CUSTOM ? &p : nullptr;
}
