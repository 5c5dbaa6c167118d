// What the firewall tests share: a sandbox whose iptables tools are the real
// ones (nft back end), the settings of a gateway with its WAN up, case files
// of settings with their expected rule files, and readers of the result.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/sandbox.h"
#include "tests/harness/test_data.h"

namespace fw_test {

using harness::lines_of;
using harness::Settings;
using harness::source_file;
using harness::with;

inline constexpr const char *RULE_FILE = "/tmp/.ipt";
inline constexpr const char *EXTENSIONS[] = {"TRIGGER", "webstr", "layer7", "ipp2p", "--mac-destination"};

// A gateway: WAN eth1 10.0.0.2/24 by DHCP, LAN br0 192.168.1.1/24, IPv6 off,
// logging off, the router's services closed to the WAN.
inline Settings gateway_settings() {
    return {
        {"wk_mode", "gateway"},       {"wan_proto", "dhcp"},         {"wan_iface", "eth1"},
        {"wan_ifname", "eth1"},       {"wan_ipaddr", "10.0.0.2"},    {"wan_netmask", "255.255.255.0"},
        {"wan_gateway", "10.0.0.1"},  {"wanup", "1"},                {"lan_ifname", "br0"},
        {"lan_ipaddr", "192.168.1.1"}, {"lan_netmask", "255.255.255.0"}, {"ipv6_enable", "0"},
        {"filter", "on"},             {"log_enable", "0"},           {"http_wanport", "8080"},
        {"http_lanport", "80"},       {"sshd_port", "22"},           {"sfe", "0"},
        {"block_loopback", "1"},      {"block_wan", "1"},            {"block_ident", "1"},
        {"block_snmp", "1"},          {"dr_wan_rx", "0"},            {"dr_lan_rx", "0"},
        {"block_multicast", "1"},     {"br0_nat", "1"},
    };
}

// A case file "data/<name>.settings": key=value lines on top of the gateway
// settings ("#" comments; "\n" in a value stands for a line break, a line
// "-key" removes a key; "@link" and "@sh" lines are for create_links).
inline Settings case_settings(const std::string &name) {
    Settings s = gateway_settings();
    for (const std::string &line : lines_of(source_file("tests/firewall/data/" + name + ".settings"))) {
        if (line.empty() || line[0] == '#' || line[0] == '@') continue;
        if (line[0] == '-') {
            s.erase(line.substr(1));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            ADD_FAILURE() << name << ": not a setting line: " << line;
            continue;
        }
        std::string value = line.substr(eq + 1);
        for (size_t at; (at = value.find("\\n")) != std::string::npos;) value.replace(at, 2, "\n");
        s[line.substr(0, eq)] = value;
    }
    return s;
}

// The image's iptables tools: Debian reaches them through /etc/alternatives,
// which the private /etc lacks. The nft back end is the one used here.
inline void install_iptables(const harness::Sandbox &sb) {
    std::string script = "mkdir -p /etc/alternatives";
    for (const char *family : {"iptables", "ip6tables"})
        for (const char *tool : {"", "-restore", "-save"})
            script += std::string(" && ln -sf /usr/sbin/") + family + "-nft" + tool + " /etc/alternatives/" + family + tool;
    harness::RunResult r = sb.sh(script);
    ASSERT_EQ(r.status, 0) << r.err;
}

// "@link NAME TYPE" lines of a case file: the interfaces the case needs. A
// veth's other end goes to the namespace "peers", out of the router's list.
// "@sh COMMAND" lines run after them (addresses; a VLAN, which this kernel
// cannot make, is a veth whose sysfs device type is bound to say "vlan").
inline void create_links(const harness::Sandbox &sb, const std::string &name) {
    std::string script = "set -e; mkdir -p /run/netns; ip netns add peers";
    std::string sh_lines;
    for (const std::string &line : lines_of(source_file("tests/firewall/data/" + name + ".settings"))) {
        if (line.rfind("@sh ", 0) == 0) sh_lines += "; " + line.substr(4);
        if (line.rfind("@link ", 0) != 0) continue;
        std::stringstream words(line.substr(6));
        std::string ifname, type;
        words >> ifname >> type;
        if (type == "veth")
            script += "; ip link add " + ifname + " type veth peer name " + ifname + "p netns peers";
        else
            script += "; ip link add " + ifname + " type " + type;
        script += "; ip link set " + ifname + " up";
    }
    script += sh_lines;
    harness::RunResult r = sb.sh(script);
    ASSERT_EQ(r.status, 0) << script << ": " << r.err;
}

// Firmware commands the start runs that this system does not have.
inline void shim_firmware_commands(const harness::Sandbox &sb) {
    for (const char *cmd : {"wrtbwmon", "vconfig", "ifconfig"}) sb.shim(cmd);
}

// A sandbox ready for firewall starts, with the settings seeded.
inline void prepare(const harness::Sandbox &sb, const Settings &settings) {
    install_iptables(sb);
    shim_firmware_commands(sb);
    sb.seed(settings);
}

// Makes every extension probe succeed (the loader answers 0 to everything,
// so the file is built as on the firmware's own kernel, but not loaded).
inline void report_extensions_present(const harness::Sandbox &sb) {
    sb.shim("iptables-restore");
}

inline harness::RunResult start_firewall(const harness::Sandbox &sb, const std::map<std::string, std::string> &env = {}) {
    return sb.run({"service", "firewall", "start"}, env);
}

inline std::string rule_file(const harness::Sandbox &sb) {
    return sb.read(RULE_FILE).value_or("(no rule file)");
}

inline std::string iptables_save(const harness::Sandbox &sb, const std::string &table) {
    harness::RunResult r = sb.run({"iptables-save", "-t", table});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// The rule lines ("-A"/"-I") of one table of a rule file or of iptables-save.
inline std::vector<std::string> table_rules(const std::string &text, const std::string &table) {
    std::vector<std::string> rules;
    bool in = false;
    for (const std::string &line : lines_of(text)) {
        if (line.rfind("*", 0) == 0) in = line == "*" + table;
        else if (in && (line.rfind("-A ", 0) == 0 || line.rfind("-I ", 0) == 0)) rules.push_back(line);
    }
    return rules;
}

// The file loaded: the loader accepted it (no error logged) and the kernel
// holds as many rules in each table as the file has.
inline void expect_loaded(const harness::Sandbox &sb) {
    std::string file = rule_file(sb);
    EXPECT_FALSE(sb.logged("iptables-restore rejected")) << "log:\n"
                                                         << [&] {
                                                                std::string all;
                                                                for (auto &l : sb.log_lines()) all += l + "\n";
                                                                return all;
                                                            }() << "file:\n" << file;
    for (const char *table : {"mangle", "nat", "filter"})
        EXPECT_EQ(table_rules(iptables_save(sb, table), table).size(), table_rules(file, table).size())
            << "table " << table << " not loaded as written; file:\n"
            << file << "\nkernel:\n"
            << iptables_save(sb, table);
}

// Line-by-line comparison with the first difference shown.
inline void expect_same_lines(const std::string &actual, const std::string &expected, const std::string &what) {
    std::vector<std::string> a = lines_of(actual), e = lines_of(expected);
    size_t n = std::min(a.size(), e.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != e[i]) {
            ADD_FAILURE() << what << ": line " << i + 1 << " differs\n  got:      " << a[i] << "\n  expected: " << e[i]
                          << "\n--- whole file:\n"
                          << actual;
            return;
        }
    EXPECT_EQ(a.size(), e.size()) << what << ": line counts differ\n--- whole file:\n" << actual;
}

// The text without the lines that need one of the firmware's extensions.
inline std::string without_extension_lines(const std::string &text) {
    std::string out;
    for (const std::string &line : lines_of(text)) {
        bool needs = false;
        for (const char *ext : EXTENSIONS) needs |= line.find(ext) != std::string::npos;
        if (!needs) out += line + "\n";
    }
    return out;
}

}  // namespace fw_test
