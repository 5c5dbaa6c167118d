// The provider hotspot: a hotspot provider runs RADIUS and the portal, the
// router holds an operator and a location id. This writes the provider's
// fixed configuration "/tmp/chilli/hotss.conf" (0600: it holds the shared
// secret), names the radio once, and registers the router once with a key
// derived from its MAC address. The provider's hosts, walled garden and
// shared secret are settings (data/defaults/chilli.conf).
#include <string>
#include <string_view>

#include "boot/boot.h"
#include "platform/board/hwaddr.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/md5.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/utils/url.h"
#include "services/chilli.h"

namespace {

// The published factory value of `hotss_secret`.
constexpr std::string_view PUBLISHED_SECRET = "wenbaq470";
constexpr size_t SSID_MAX = 32;        // bytes of an SSID
constexpr size_t SSID_SETTING = 128;   // 127 characters kept of the composed name
constexpr int REGISTER_TIMEOUT = 60;   // seconds the registration may take

// value cut to at most max bytes without splitting a UTF-8 character.
std::string cut_utf8(std::string_view value, size_t max) {
    if (value.size() <= max) return std::string(value);
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xc0) == 0x80) --end;
    return std::string(value.substr(0, end));
}

void name_the_radio() {
    const std::string ssid = vl_cut(vl_sprintf("%s-%s_%s", nvram_safe_get("hotss_ssid_prefix"),
                                               nvram_safe_get("hotss_operatorid"), nvram_safe_get("hotss_locationid")),
                                    SSID_SETTING);
    const std::string cut = cut_utf8(ssid, SSID_MAX);
    if (cut.size() < ssid.size()) vl_loginfo(CHILLI_LOG, "the hotspot SSID is longer than %zu bytes, cut", SSID_MAX);
    nvram_set("hotss_preconfig", "1");
    nvram_set("wl0_ssid", cut.c_str());
}

// Twelve decimal digits from the digest of the MAC address text: each pair of
// adjacent digest bytes, read as one number, gives two digits.
std::string remote_key() {
    std::string mac = get_base_hwaddr();
    if (mac.empty()) mac = vl_cut(nvram_safe_get("et0macaddr_safe"), 18);
    unsigned char digest[16];
    vl_md5_t ctx;
    vl_md5_begin(&ctx);
    vl_md5_hash(mac.data(), mac.size(), &ctx);
    vl_md5_end(digest, &ctx);
    std::string key;
    for (int i = 0; i < 6; ++i) key += vl_sprintf("%02d", ((digest[2 * i] << 8) | digest[2 * i + 1]) % 100);
    return key;
}

// The provider learns the router's MAC address, ids and key; every value is
// percent-encoded into one argument of the download program.
void register_router() {
    const char *host = nvram_safe_get("hotss_register_host");
    if (!valid_hostname(host)) {
        vl_loginfo(CHILLI_LOG, "hotss_register_host is no host name; the router is not registered");
        return;
    }
    const std::string url = std::string("http://") + host + "/up.php?mac=" +
                            url_encode(replaced(nvram_safe_get("wl0_hwaddr"), ':', '-')) +
                            "&operator=" + url_encode(nvram_safe_get("hotss_operatorid")) +
                            "&location=" + url_encode(nvram_safe_get("hotss_locationid")) +
                            "&remotekey=" + url_encode(nvram_safe_get("hotss_remotekey"));
    const char *argv[] = {"wget", "-q", "-O", "/dev/null", url.c_str(), nullptr};
    _evalpid(argv, nullptr, REGISTER_TIMEOUT, nullptr);
}

void make_remote_key() {
    if (std::string_view(nvram_safe_get("hotss_remotekey")).size() == 12) return;
    nvram_set("hotss_remotekey", remote_key().c_str());
    nvram_async_commit();
    register_router();
}

// The portal's protocol and host: the operator's own portal when set.
std::string portal_base() {
    const char *proto_setting = nvram_get("hotss_customuamproto");
    std::string proto = proto_setting ? proto_setting : "https";
    if (proto != "http" && proto != "https") {
        vl_loginfo(CHILLI_LOG, "hotss_customuamproto is neither http nor https; https is used");
        proto = "https";
    }
    std::string host = nvram_safe_get("hotss_customuam");
    if (!host.empty() && !chilli_host(host)) {
        vl_loginfo(CHILLI_LOG, "hotss_customuam is no host name; the provider's portal is used");
        host.clear();
    }
    if (host.empty()) host = nvram_safe_get("hotss_portal_host");
    return proto + "://" + host;
}

// The provider's walled garden: one "uamallowed" line for each blank-separated
// comma list of addresses and networks of the payment services' pages, one
// "uamdomain" line for each comma list of their and the provider's domains.
void walled_garden(ConfFile &conf) {
    for (const std::string &list : foreach_words(nvram_safe_get("hotss_walled_garden"), " ")) {
        const std::string allowed = chilli_allowed_list(list, "hotss_walled_garden");
        if (!allowed.empty()) conf.line("uamallowed", allowed, "hotss_walled_garden");
    }
    for (const std::string &list : foreach_words(nvram_safe_get("hotss_walled_domains"), " ")) {
        const std::string domains = chilli_domain_list(list, "hotss_walled_domains");
        if (!domains.empty()) conf.line("uamdomain", domains, "hotss_walled_domains");
    }
}

void dns_lines(ConfFile &conf) {
    if (chilli_dns_list_lines(conf, "wan_get_dns") || chilli_dns_list_lines(conf, "wan_dns")) return;
    if (!chilli_dns_usable(nvram_safe_get("sv_localdns"))) return;
    conf.line("dns1", nvram_safe_get("sv_localdns"), "sv_localdns");
    if (chilli_dns_usable(nvram_safe_get("altdns1"))) conf.line("dns2", nvram_safe_get("altdns1"), "altdns1");
}

void setting_line(ConfFile &conf, const char *directive, const char *setting, bool (*check)(std::string_view)) {
    chilli_checked_line(conf, directive, nvram_safe_get(setting), setting, check);
}

std::string provider_conf(bool persistent) {
    ConfFile conf{CHILLI_LOG, chilli_line};
    const std::string_view op = nvram_safe_get("hotss_operatorid"), loc = nvram_safe_get("hotss_locationid");
    const bool ids = hotss_id(op) && hotss_id(loc);
    if (!ids) vl_loginfo(CHILLI_LOG, "hotss_operatorid or hotss_locationid is no id; the lines naming them are left out");
    const std::string portal = portal_base();
    const bool portal_ok = chilli_url(portal);
    if (!portal_ok) vl_loginfo(CHILLI_LOG, "hotss_portal_host is no host name; no portal lines");

    if (persistent) conf.add("conup /jffs/etc/chilli/con-up.sh").add("condown /jffs/etc/chilli/con-down.sh");
    conf.add("ipup /tmp/chilli/ip-up.sh").add("ipdown /tmp/chilli/ip-down.sh");
    setting_line(conf, "radiusserver1", "hotss_radius1", chilli_host);
    setting_line(conf, "radiusserver2", "hotss_radius2", chilli_host);
    setting_line(conf, "radiussecret", "hotss_secret", chilli_word);
    setting_line(conf, "dhcpif", "hotss_interface", valid_ifname);
    if (*nvram_safe_get("hotss_net")) setting_line(conf, "net", "hotss_net", chilli_network);
    if (portal_ok) conf.line("uamserver", portal + "/customer/hotspotlogin.php", "hotss_customuam");
    dns_lines(conf);
    setting_line(conf, "uamsecret", "hotss_secret", chilli_word);
    conf.add("uamanydns");
    if (ids) conf.line("radiusnasid", vl_sprintf("%.*s_%.*s", int(op.size()), op.data(), int(loc.size()), loc.data()), "hotss_operatorid");
    if (ids && portal_ok && !nvram_matchi("hotss_loginonsplash", 1))
        conf.line("uamhomepage",
                  vl_sprintf("%s/customer/index.php?operator=%.*s&location=%.*s%s", portal.c_str(), int(op.size()),
                             op.data(), int(loc.size()), loc.data(), nvram_matchi("hotss_customsplash", 1) ? "&forward=1" : ""),
                  "hotss_customuam");
    conf.add("coaport 3799").add("coanoipcheck");
    setting_line(conf, "domain", "hotss_dns_domain", valid_hostname);
    if (nvram_matchi("hotss_uamenable", 1)) {
        const std::string allowed = chilli_allowed_list(nvram_safe_get("hotss_uamallowed"), "hotss_uamallowed");
        if (!allowed.empty()) conf.line("uamallowed", allowed, "hotss_uamallowed");
        chilli_uamdomain_lines(conf, "hotss_uamdomain");
    }
    const std::string own = chilli_allowed_list(
        vl_sprintf("%s,%s", nvram_safe_get("hotss_payment_host"), nvram_safe_get("hotss_portal_host")), "hotss_payment_host");
    if (!own.empty()) conf.line("uamallowed", own, "hotss_payment_host");
    walled_garden(conf);
    conf.add("interval 300");
    return conf.text;
}

}  // namespace

void write_hotss_conf(bool persistent) {
    stop_cron();
    if (!nvram_matchi("chilli_enable", 1)) {
        nvram_set("chilli_enable", "1");
        nvram_set("chilli_def_enable", "0");
    }
    if (!nvram_matchi("hotss_preconfig", 1)) name_the_radio();
    make_remote_key();
    if (std::string_view(nvram_safe_get("hotss_secret")) == PUBLISHED_SECRET)
        vl_loginfo(CHILLI_LOG, "warning: the provider's shared secret is the published factory value; set hotss_secret");
    write_file_or_log(CHILLI_LOG, "hotspot configuration not written", HOTSS_CONF, provider_conf(persistent), 0600);
    start_cron();
}
