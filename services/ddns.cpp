// Dynamic DNS: rows ddns and ddns_success. The daemon keeps a host name
// pointed at the WAN address; after each successful update it runs
// ddns_success, which saves its address cache and the settings it used, so
// that the next start can tell a changed configuration (and forces a fresh
// update by dropping the cache).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "platform/utils/strings.h"
#include "services/ddns_conf.h"
#include "services/dns.h"

namespace {

bool configuration_changed(const DdnsNames &n) {
    for (const DdnsCopy &c : ddns_copies(n))
        if (std::string(nvram_safe_get(c.key.c_str())) != nvram_safe_get(c.copy)) return true;
    return false;
}

void remove_caches(const DdnsNames &n) {
    for (const std::string *cache : {&n.cache4, &n.cache6})
        if (!cache->empty()) remove_file(cache->c_str());
}

// The first line of a cache file, at most 79 characters; "" when absent.
std::string first_line(const std::string &path) {
    std::string text = read_file(path.c_str()).value_or("");
    return vl_cut(text.substr(0, text.find('\n')), 80);
}

}  // namespace

void start_ddns() {
    std::optional<DdnsNames> names = ddns_names();
    if (!names) return;
    mkdir_p(DDNS_DIR, 0744);
    ConfFile conf{DDNS_FACILITY, inadyn_line};
    conf.add(std::string("period = ") + names->provider->period);
    conf.add("forced-update = " + std::to_string(static_cast<long>(nvram_geti("ddns_force")) * 86400));
    if (!inadyn_provider_sections(conf, *names)) return;
    conf.add("");
    // The file holds the account password: created 0600, replaced whole.
    if (write_file_or_log(DDNS_FACILITY, "not started", DDNS_CONF, conf.text, 0600) != 0) return;
    if (configuration_changed(*names)) {
        nvram_unset("ddns_cache");
        nvram_unset("ddns_cache_ipv6");
        remove_file(DDNS_LOG_FILE);
        remove_caches(*names);
    }
    if (*nvram_safe_get("ddns_cache") && !names->cache4.empty()) nvram2file("ddns_cache", names->cache4.c_str());
    if (*nvram_safe_get("ddns_cache_ipv6") && !names->cache6.empty())
        nvram2file("ddns_cache_ipv6", names->cache6.c_str());

    std::vector<std::string> argv = {"inadyn", "--cache-dir=/tmp/ddns", "-e", "ddns_success", "--exec-mode=compat",
                                     "-f", DDNS_CONF, "-P", DDNS_PIDFILE, "-l",
                                     nvram_default_get("ddns_loglevel", "notice")};
    bool first_start = nvram_match("ddns_once", "0");
    // The first start after boot waits for the WAN to settle.
    if (first_start) argv.insert(argv.end(), {"-t", "30"});
    argv.push_back("-C");
    vl_logstart(DDNS_FACILITY, log_eval_argv(argv));
    if (first_start) nvram_set("ddns_once", "1");
}

void stop_ddns() {
    stop_process("inadyn", "dynamic dns daemon");
    if (std::optional<DdnsNames> names = ddns_names()) remove_caches(*names);
    if (nvram_match("ddns_enable", "0")) remove_file(DDNS_CONF);
    remove_file(DDNS_LOG_FILE);
}

int ddns_success_main(int, char **) {
    std::optional<DdnsNames> names = ddns_names();
    if (names) {
        if (!names->cache4.empty() && f_exists(names->cache4.c_str()))
            nvram_set("ddns_cache", first_line(names->cache4).c_str());
        if (!names->cache6.empty() && f_exists(names->cache6.c_str()))
            nvram_set("ddns_cache_ipv6", first_line(names->cache6).c_str());
        for (const DdnsCopy &c : ddns_copies(*names)) nvram_set(c.copy, nvram_safe_get(c.key.c_str()));
        nvram_async_commit();
    }
    return 0;
}
