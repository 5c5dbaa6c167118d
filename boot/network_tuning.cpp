// conntrack and tune_network: connection-tracking limits and the TCP
// congestion algorithm, written under /proc/sys/net.
#include <string>

#include "boot/boot.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"

namespace {

constexpr const char *LOG_FACILITY = "tuning";

// A setting and the files (below /proc/sys/net/) that take its value; old and
// new kernels name them differently, and a file that is not there is skipped.
struct ConntrackLimit {
    const char *key;
    const char *files[3];
};
constexpr ConntrackLimit CONNTRACK_LIMITS[] = {
    {"ip_conntrack_max",
     {"ipv4/ip_conntrack_max", "ipv4/netfilter/ip_conntrack_max", "nf_conntrack_max"}},
    {"ip_conntrack_tcp_timeouts",
     {"ipv4/netfilter/ip_conntrack_tcp_timeout_established", "netfilter/nf_conntrack_tcp_timeout_established",
      nullptr}},
    {"ip_conntrack_udp_timeouts",
     {"ipv4/netfilter/ip_conntrack_udp_timeout", "netfilter/nf_conntrack_udp_timeout", nullptr}},
};

// Kernels without a choice of algorithm have one switch file per algorithm.
struct CongestionSwitch {
    const char *file;
    const char *algorithm;  // nullptr: every other value
};
constexpr CongestionSwitch CONGESTION_SWITCHES[] = {
    {"ipv4/tcp_westwood", "westwood"},
    {"ipv4/tcp_bic", "bic"},
    {"ipv4/tcp_vegas_cong_avoid", nullptr},
};

std::string setting_line(const char *key, const char *def = "") {
    return first_line_of(nvram_default_get(key, def), LOG_FACILITY, key);
}

void set_congestion_switches(const std::string &algorithm) {
    bool matched = false;
    for (const CongestionSwitch &s : CONGESTION_SWITCHES) {
        const bool on = s.algorithm ? algorithm == s.algorithm : !matched;
        matched = matched || on;
        writeprocsysnet(s.file, on ? "1" : "0");
    }
    writeprocsysnet("ipv4/tcp_vegas_alpha", setting_line("net.ipv4.vegas_alpha", "3").c_str());
    writeprocsysnet("ipv4/tcp_vegas_beta", setting_line("net.ipv4.vegas_beta", "3").c_str());
}

}  // namespace

void start_conntrack() {
    for (const ConntrackLimit &limit : CONNTRACK_LIMITS) {
        const std::string value = setting_line(limit.key);
        if (value.empty()) continue;
        for (const char *file : limit.files)
            if (file) writeprocsysnet(file, value.c_str());
    }
}

void tune_network() {
    if (f_exists("/etc/preinit")) eval_va("/etc/preinit");
    start_conntrack();
    const std::string algorithm = setting_line("tcp_congestion_control", "westwood");
    if (f_exists("/proc/sys/net/ipv4/tcp_available_congestion_control"))
        writeprocsysnet("ipv4/tcp_congestion_control", algorithm.c_str());
    else
        set_congestion_switches(algorithm);
}
