// start_dhcp6c / stop_dhcp6c: the DHCPv6 client that asks the WAN's peer for
// a prefix to delegate to the LAN interfaces, and tells the state script.
//
// The generated configuration goes to "/tmp/dhcp6c.conf", the file the
// client is started with (the firmware image once made "/etc/dhcp6c.conf"
// the same file; writing where the client reads needs no such link).
#include <optional>
#include <string>
#include <vector>

#include "core/daemon_control.h"
#include "platform/board/hwaddr.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/conf_writer.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/iflist.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/utils/wan_types.h"
#include "platform/utils/wanface.h"
#include "wan/duid.h"
#include "wan/ipv6_values.h"
#include "wan/vlan_priority.h"
#include "wan/wan.h"

namespace wan {

namespace {

constexpr const char *FACILITY = "dhcp6c";
constexpr const char *DHCP6C_CONF = "/tmp/dhcp6c.conf";
constexpr const char *STATE_SCRIPT = "/sbin/dhcp6c-state";
constexpr size_t MAC_BUF = 18;  // 17 characters of `et0macaddr_safe`
// Unset on each start, so the state script's comparison finds no old value: the first prefix,
// router address or DNS list it stores then counts as a change and restarts the LAN services, even
// when the values equal those of the last run.
constexpr const char *LEARNED_CLEARED_AT_START[] = {"ipv6_prefix", "ipv6_rtr_addr", "ipv6_get_dns"};

// The base hardware address comes first; the setting is read only when that one is empty.
std::string duid_hwaddr() {
    std::string mac = get_base_hwaddr();
    return mac.empty() ? vl_cut(nvram_safe_get("et0macaddr_safe"), MAC_BUF) : mac;
}

// "send raw-option CODE aa:bb:..;" for a setting of hexadecimal digits.
void hex_raw_option(ConfFile &conf, const char *code, const char *key) {
    const char *value = nvram_safe_get(key);
    // An empty setting means the option is not wanted and is passed over silently; only a
    // malformed one is logged.
    if (!*value)
        return;
    std::optional<std::string> pairs = hex_byte_pairs(value);
    if (!pairs) {
        vl_loginfo(FACILITY, "%s is not an even number of hexadecimal digits, option %s not sent", key, code);
        return;
    }
    conf.line(std::string("send raw-option ") + code, *pairs, key);
}

// "send raw-option CODE [HEAD:]LEN_HI:LEN_LO:BYTE:..;" for a text setting.
void text_raw_option(ConfFile &conf, const char *code, const char *head, const char *key) {
    std::string value = nvram_safe_get(key);
    if (value.empty())
        return;
    // The length goes out as two bytes, high byte first: a text of 300 characters (0x012C) starts
    // with 01:2C. The head, when there is one, stands before the length and is not counted in it.
    size_t n = value.size();
    std::string bytes = vl_sprintf("%s%02X:%02X", head, static_cast<unsigned>((n >> 8) & 0xff),
                                   static_cast<unsigned>(n & 0xff)) +
                        colon_hex_bytes(value);
    conf.line(std::string("send raw-option ") + code, bytes, key);
}

// The interfaces that get a part of the delegated prefix.
std::vector<std::string> prefix_interfaces() {
    // Only the value "0" limits the prefix to br0; otherwise the user's list decides, and may turn
    // out empty, which leaves the pd block without interfaces.
    if (nvram_match("dhcp6c_custom", "0"))
        return {"br0"};
    std::vector<std::string> names;
    for (const std::string &name : foreach_words(nvram_safe_get("dnsipv6_interfaces"), " ")) {
        if (valid_ifname(name))
            names.push_back(name);
        else
            vl_loginfo(FACILITY, "dnsipv6_interfaces: skipped an entry that is no interface name");
    }
    return names;
}

// Builds the generated configuration in two parts: the interface block with what is sent and
// requested, then the association blocks. The 0 in "send ia-pd 0" must match the one in "id-assoc
// pd 0", as that number ties the request to the block that spreads the prefix.
std::string client_conf(const std::string &wanface) {
    ConfFile conf{FACILITY, dhcp6_line};
    conf.add("interface " + wanface + " {");
    conf.add(" send ia-pd 0;").add(" send rapid-commit;").add(" request domain-name-servers;");
    conf.line(" script", std::string("\"") + STATE_SCRIPT + "\"", "the state script");
    if (wan_type().id == WanProto::DHCP_AUTH)
        conf.add("send raw-option 6 00:0b:00:11:00:17:00:18;");
    // The first two settings hold ready-made option bytes in hexadecimal; the next two are plain
    // text and get their length bytes added here.
    hex_raw_option(conf, "11", "dhcp6c_authentication");
    hex_raw_option(conf, "1", "dhcp6c_clientid");
    text_raw_option(conf, "16", "00:00:04:0e:", "dhcp6c_vendorclass");
    text_raw_option(conf, "15", "", "dhcp6c_userclass");
    // Without a usable setting the length is 0, so the hint reads "::/0".
    int prefix_len = setting_in_range("ipv6_pf_len", 0, 128).value_or(0);
    conf.add("};").add("id-assoc pd 0 {");
    conf.line("prefix", vl_sprintf("::/%d infinity", prefix_len), "ipv6_pf_len");
    // The bits between the delegated prefix and a /64 on each LAN interface: a /56 gives 8, a /64
    // gives 0. Longer prefixes would go negative and are held at 0.
    int sla_len = 64 - prefix_len < 0 ? 0 : 64 - prefix_len;
    // Counts up per interface so that each gets its own subnet. The number follows the list order,
    // so reordering dnsipv6_interfaces moves the interfaces to other subnets; skipped names use up
    // no number.
    int sla_id = 0;
    for (const std::string &name : prefix_interfaces()) {
        conf.add(" prefix-interface " + name + " {");
        conf.line("  sla-id", std::to_string(sla_id++), "sla-id");
        conf.line("  sla-len", std::to_string(sla_len), "sla-len");
        conf.add(" };");
    }
    conf.add("};").add("id-assoc na 0 { };");
    return conf.text;
}

void write_client_conf(const std::string &wanface) {
    // In custom mode nothing is generated, and with dhcp6c_conf unset a file already in place
    // stays as it is.
    if (nvram_match("dhcp6c_custom", "1")) {
        // The user's own configuration, as given.
        if (const char *custom = nvram_get("dhcp6c_conf"))
            write_file_atomic(DHCP6C_CONF, custom);
        return;
    }
    if (write_file_atomic(DHCP6C_CONF, client_conf(wanface)) != 0)
        vl_loginfo(FACILITY, "cannot write %s", DHCP6C_CONF);
}

}  // namespace

}  // namespace wan

void start_dhcp6c() {
    using namespace wan;
    if (!nvram_match("ipv6_enable", "1") || !nvram_match("ipv6_typ", "ipv6pd"))
        return;
    // Done before the interface check, so old values are gone even when the client is not started.
    for (const char *key : LEARNED_CLEARED_AT_START) nvram_unset(key);
    write_duid_file(DHCP6C_DUID_FILE, duid_hwaddr());
    std::string wanface = safe_get_wan_face();
    // The name goes into both the configuration text and the argument list, so it is checked
    // before either is built.
    if (!valid_ifname(wanface)) {
        vl_loginfo(FACILITY, "no valid WAN interface, the DHCPv6 client is not started");
        return;
    }
    write_client_conf(wanface);
    if (nvram_match("wan_priority", "1") && isvlan(wanface.c_str()))
        set_vlan_priority(wanface);
    std::vector<std::string> argv = {"dhcp6c", "-c", DHCP6C_CONF, "-T", "LL", wanface};
    // Inserted right after the program name, which keeps "-c" next to its file and the interface
    // last.
    if (nvram_match("dhcp6c_norelease", "1"))
        argv.insert(argv.begin() + 1, "-n");
    eval_argv_silence(argv);
}

void stop_dhcp6c() { stop_process("dhcp6c", "daemon"); }
