// Mesh routing: row olsrd. In the OLSR working mode the router joins a mesh:
// "/tmp/olsrd.conf" is written (the user's own file, or one generated from
// the settings) and the daemon started without arguments.
//
// Every value that reaches the generated file is checked first: numbers are
// decimal numbers, names interface names, addresses dotted addresses. A value
// that is none of these is left out with a log line (the daemon then uses its
// own default), so no setting can open a block, add a plug-in or end a quoted
// word. The custom file `olsrd_conf` is written as given: that is its purpose.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/daemon_control.h"
#include "core/row_calls.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "services/routing.h"

namespace {

constexpr const char *FACILITY = "olsrd";
constexpr const char *CONF = "/tmp/olsrd.conf";
constexpr size_t WORD = 128;  // list entries and their fields

// A decimal number as the daemon reads its intervals, weights and levels:
// digits with at most one decimal point ("2", "0.5").
bool olsr_number(std::string_view text) {
    bool digit = false, point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    return digit && text.size() < 16;
}

// "directive<TAB>number" when the setting holds a number, else left out.
void number_line(ConfFile &conf, const char *directive, std::string_view value, const char *what) {
    if (olsr_number(value))
        conf.line(directive, value, what);
    else
        vl_loginfo(FACILITY, "%s is not a number, %s left out", what, directive);
}

void number_setting(ConfFile &conf, const char *directive, const char *key) {
    number_line(conf, directive, nvram_safe_get(key), key);
}

// The LAN network: the first three numbers of the address and a zero.
std::optional<std::string> lan_network(std::string_view lan_ip) {
    std::optional<uint32_t> addr = ipv4_parse(vl_cut(lan_ip, 64));
    if (!addr) return std::nullopt;
    return ipv4_format(*addr & 0xffffff00u);
}

void smart_gateway(ConfFile &conf) {
    if (!nvram_matchi("olsrd_smartgw", 1)) {
        conf.add("SmartGateway no");
        return;
    }
    // The gateway's tunnels need IPv6: switched on for this run only (the
    // running settings, not committed), as the mode means it.
    nvram_seti("ipv6_enable", 1);
    call_row_start("ipv6");
    for (const char *line :
         {"RtTable auto", "RtTableDefault auto", "RtTableTunnel auto", "RtTablePriority auto",
          "RtTableDefaultOlsrPriority auto", "RtTableTunnelPriority auto", "RtTableDefaultPriority auto",
          "SmartGateway yes", "SmartGatewayAllowNAT yes", "SmartGatewayUplink \"both\"",
          "SmartGatewayUplinkNAT yes", "SmartGatewaySpeed 128 1024"})
        conf.add(line);
}

void link_quality(ConfFile &conf) {
    number_setting(conf, "LinkQualityFishEye", "olsrd_lqfisheye");
    number_setting(conf, "LinkQualityAging", "olsrd_lqaging");
    conf.add("LinkQualityAlgorithm    \"etx_ff\"");
    const bool hysteresis = nvram_match("olsrd_hysteresis", "1");
    conf.line("UseHysteresis", hysteresis ? "yes" : "no", "olsrd_hysteresis");
    if (nvram_match("olsrd_hysteresis", "0"))
        number_setting(conf, "LinkQualityLevel", "olsrd_lqlevel");
    else
        conf.add("LinkQualityLevel\t0");
}

void plugins(ConfFile &conf, const std::optional<std::string> &net) {
    conf.add("LoadPlugin \"olsrd_dyn_gw.so\"").add("{");
    for (const char *target : {"8.8.8.8", "8.8.4.4", "141.1.1.1"})
        conf.add(std::string("\tPlParam \"ping\"\t\"") + target + "\"");
    conf.add("}");
    conf.add("LoadPlugin \"olsrd_httpinfo.so\"").add("{");
    conf.add("\tPlParam \"port\"\t\"8080\"").add("\tPlParam \"Host\"\t\"127.0.0.1\"");
    if (net) conf.add("\tPlParam \"Net\"\t\"" + *net + " 255.255.255.0\"");
    conf.add("}");
    conf.add("IpcConnect").add("{").add("\tMaxConnections\t1").add("\tHost\t127.0.0.1");
    if (net) conf.add("\tNet\t" + *net + " 255.255.255.0");
    conf.add("}");
}

// Fields 1 to 8 of an interface entry, then the neighbours' weight (field 9).
constexpr const char *INTERVALS[] = {"HelloInterval", "HelloValidityTime", "TcInterval", "TcValidityTime",
                                     "MidInterval",   "MidValidityTime",   "HnaInterval", "HnaValidityTime"};

void interface_block(ConfFile &conf, const std::string &entry) {
    std::string name = vl_cut(getentrybyidx(entry, 0).value_or(""), WORD);
    if (!valid_ifname(name)) {
        vl_loginfo(FACILITY, "olsrd_interfaces: entry without an interface name left out");
        return;
    }
    conf.add("Interface \"" + name + "\"").add("{");
    for (int field = 1; field <= 8; ++field) {
        std::string value = vl_cut(getentrybyidx(entry, field).value_or(""), WORD);
        number_line(conf, (std::string("\t") + INTERVALS[field - 1]).c_str(), value, "olsrd_interfaces");
    }
    std::string mult = vl_cut(getentrybyidx(entry, 9).value_or(""), WORD);
    number_line(conf, "\tLinkQualityMult\tdefault", mult, "olsrd_interfaces");
    conf.add("}");
}

// The announced networks: address and netmask pairs, kept as written when
// every word is a dotted address and they pair up.
void hna_block(ConfFile &conf) {
    std::string_view hna = nvram_safe_get("olsrd_hna");
    if (hna.empty()) return;
    std::vector<std::string> words = foreach_words(hna, " \t\r\n");
    bool pairs = !words.empty() && words.size() % 2 == 0;
    for (const std::string &w : words) pairs = pairs && sv_valid_ipaddr(w);
    if (!pairs) {
        vl_loginfo(FACILITY, "olsrd_hna is not a list of address and netmask pairs, left out");
        return;
    }
    conf.add("Hna4{");
    for (size_t i = 0; i < words.size(); i += 2) conf.add(words[i] + " " + words[i + 1]);
    conf.add("}");
}

std::string generated_conf() {
    ConfFile conf{FACILITY, olsrd_line};
    conf.add("DebugLevel\t0").add("IpVersion\t4").add("AllowNoInt\tyes");
    number_setting(conf, "Pollrate", "olsrd_pollsize");
    number_setting(conf, "TcRedundancy", "olsrd_redundancy");
    number_setting(conf, "MprCoverage", "olsrd_coverage");
    std::string_view lan_ip = nvram_safe_get("lan_ipaddr");
    std::optional<std::string> net = lan_network(lan_ip);
    if (net)
        conf.add("MainIp " + std::string(lan_ip));
    else
        vl_loginfo(FACILITY, "lan_ipaddr is not an address: no MainIp and no local network");
    smart_gateway(conf);
    link_quality(conf);
    plugins(conf, net);
    for (const std::string &entry : foreach_words(nvram_safe_get("olsrd_interfaces"), " ", WORD))
        interface_block(conf, entry);
    hna_block(conf);
    return conf.text;
}

}  // namespace

void start_olsrd() {
    if (!nvram_match("wk_mode", "olsr")) return;
    stop_olsrd();
    insmod("ipip");
    std::string text;
    if (*nvram_safe_get("olsrd_conf"))
        fwritenvram("olsrd_conf", text);
    else
        text = generated_conf();
    if (write_file_or_log(FACILITY, "not started", CONF, text) != 0) return;
    log_eval_va("olsrd");
}

void stop_olsrd() { stop_process("olsrd", "daemon"); }
