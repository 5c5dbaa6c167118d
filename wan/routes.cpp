// Row set_routes: the LAN-side and WAN default routes, the user's static
// routes and policy rules, and the classless routes the DHCP clients left.
//
// Every route and rule command is an argument vector built from checked
// fields. The command text may not grow past what the routing tools were
// always given (255 characters); an entry that would is skipped, never cut.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"
#include "platform/utils/netnames.h"
#include "platform/utils/strings.h"
#include "platform/utils/wan_types.h"
#include "wan/wan.h"

namespace {

constexpr const char *FACILITY = "routes";
constexpr int DEBUG_ROUTES = 4;
constexpr size_t MAX_COMMAND = 255;  // characters of one command line
constexpr size_t MAX_ENTRY = 511;    // characters of one list entry
constexpr const char *PBR_OLD = "/tmp/pbr_old";

// An argument vector that knows the length of its command line.
struct Command {
    std::vector<std::string> argv;
    size_t length = 0;
    void add(std::string_view word) {
        length += (argv.empty() ? 0 : 1) + word.size();
        argv.emplace_back(word);
    }
    bool fits() const { return length <= MAX_COMMAND; }
    std::string text() const {
        std::string line;
        for (const std::string &w : argv) line += (line.empty() ? "" : " ") + w;
        return line;
    }
};

void run_logged(const Command &cmd) {
    vl_debug(DEBUG_ROUTES, "%s\n", cmd.text().c_str());
    eval_argv(cmd.argv);
}

// A word for the routing tools: no option-like start, nothing but the
// characters their values use (addresses, prefixes, names, numbers, ranges).
bool tool_word(std::string_view w) {
    if (w.empty() || w.front() == '-')
        return false;
    for (char c : w)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '/' && c != ':' && c != '_' &&
            c != '-')
            return false;
    return true;
}

bool number(std::string_view w) { return sv_valid_range(w, 0, 4294967295L); }

// "all", an address, or an address with a prefix length.
bool prefix(std::string_view w) {
    if (w == "all")
        return true;
    size_t slash = w.find('/');
    if (slash == std::string_view::npos)
        return sv_valid_ipaddr(w);
    return sv_valid_ipaddr(w.substr(0, slash)) && sv_valid_range(w.substr(slash + 1), 0, 32);
}

// A hexadecimal flag word, with or without a "0x" prefix.
std::optional<unsigned long> hex_flags(std::string_view w) {
    if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X'))
        w.remove_prefix(2);
    if (w.empty() || w.size() > 8 || w.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return std::nullopt;
    return strtoul(std::string(w).c_str(), nullptr, 16);
}

// Fields of a static-route entry, separated by ':' (or '>'), empty ones kept.
std::vector<std::string> route_fields(std::string_view entry) {
    std::vector<std::string> fields(1);
    for (char c : entry) {
        if (c == ':' || c == '>')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

void replace_default_route(const std::string &gateway) {
    eval_va("route", "del", "default");
    eval_va("route", "add", "default", "gw", gateway);
}

// --- static routes ---------------------------------------------------------

enum RouteField { DEST, MASK, GATEWAY, METRIC, IFACE, NAME, FLAGS, SRC, SCOPE, TABLE, MTU, ADVMSS };

struct RouteOption {
    RouteField field;
    unsigned bit;
    const char *keyword;
    bool (*valid)(std::string_view);
};

bool valid_scope(std::string_view w) { return tool_word(w) && w.find('/') == std::string_view::npos; }
bool valid_mtu(std::string_view w) { return sv_valid_range(w, 68, 65535); }

constexpr RouteOption ROUTE_OPTIONS[] = {
    {SRC, 0, "src", sv_valid_ipaddr}, {SCOPE, 1, "scope", valid_scope}, {TABLE, 2, "table", valid_scope},
    {MTU, 3, "mtu", valid_mtu},       {ADVMSS, 4, "advmss", valid_mtu},
};

// The "ip route add" vector of one entry, or nullopt (logged) when a field is bad.
std::optional<Command> static_route_command(const std::vector<std::string> &f, unsigned long flags) {
    const std::string &dest = f[DEST], &mask = f[MASK], &gw = f[GATEWAY], &metric = f[METRIC], &dev = f[IFACE];
    if (!sv_valid_ipaddr(dest) || !sv_valid_netmask(mask) || !sv_valid_ipaddr(gw) || !number(metric) ||
        (dev != "any" && !valid_ifname(dev)))
        return std::nullopt;
    Command cmd;
    for (const char *w : {"ip", "route", "add", "to"}) cmd.add(w);
    cmd.add(dest + "/" + std::to_string(getmask(mask)));
    if (gw != "0.0.0.0") { cmd.add("via"); cmd.add(gw); }
    if (dev != "any") { cmd.add("dev"); cmd.add(dev); }
    if (metric != "0") { cmd.add("metric"); cmd.add(metric); }
    for (const RouteOption &opt : ROUTE_OPTIONS) {
        if (!(flags >> opt.bit & 1) || f.size() <= opt.field || f[opt.field].empty())
            continue;
        if (!opt.valid(f[opt.field]))
            return std::nullopt;
        cmd.add(opt.keyword);
        cmd.add(f[opt.field]);
    }
    return cmd;
}

void set_static_route(const std::string &entry) {
    std::vector<std::string> f = route_fields(entry);
    if (f.size() <= IFACE || f[DEST].empty() || f[MASK].empty() || f[GATEWAY].empty() || f[METRIC].empty() ||
        f[IFACE].empty())
        return;  // an entry without its five mandatory fields is skipped
    std::optional<unsigned long> flags = f.size() > FLAGS && !f[FLAGS].empty() ? hex_flags(f[FLAGS]) : 0UL;
    std::optional<Command> cmd = flags ? static_route_command(f, *flags) : std::nullopt;
    if (!cmd || !cmd->fits()) {
        vl_loginfo(FACILITY, "static route \"%s\" skipped: %s", entry.c_str(), cmd ? "too long" : "bad field");
        return;
    }
    if (f[DEST] == "0.0.0.0") {
        if (f[GATEWAY] == "0.0.0.0")
            return;
        if (!(*flags >> 2 & 1))
            replace_default_route(f[GATEWAY]);
    }
    run_logged(*cmd);
}

// --- policy rules ------------------------------------------------------------

struct RuleOption {
    int field;
    const char *keyword;
    bool (*valid)(std::string_view);
};

bool valid_port_range(std::string_view w) {
    size_t dash = w.find('-');
    if (dash == std::string_view::npos)
        return sv_valid_range(w, 0, 65535);
    return sv_valid_range(w.substr(0, dash), 0, 65535) && sv_valid_range(w.substr(dash + 1), 0, 65535);
}
bool valid_ifname_word(std::string_view w) { return valid_ifname(w); }

// In the order the arguments are written; field n is guarded by flag bit n.
constexpr RuleOption RULE_OPTIONS[] = {
    {1, "from", prefix},        {2, "to", prefix},          {3, "priority", number},
    {4, "tos", tool_word},      {5, "fwmark", tool_word},   {6, "realms", tool_word},
    {7, "table", valid_scope},  {8, "suppress_prefixlength", number},
    {9, "iif", valid_ifname_word}, {15, "oif", valid_ifname_word}, {10, "nat", sv_valid_ipaddr},
    {11, "type", valid_scope},  {12, "ipproto", valid_scope}, {13, "sport", valid_port_range},
    {14, "dport", valid_port_range},
};

// The rule's arguments, or nullopt (logged) when the entry is bad.
std::optional<std::vector<std::string>> rule_arguments(const std::string &entry) {
    std::optional<unsigned long> flags = hex_flags(getentrybyidx(entry, 0).value_or(""));
    if (!flags)
        return std::nullopt;
    std::vector<std::string> args;
    if (*flags & 1)
        args.emplace_back("not");
    for (const RuleOption &opt : RULE_OPTIONS) {
        std::optional<std::string> value = getentrybyidx(entry, opt.field);
        if (!(*flags >> opt.field & 1) || !value || value->empty())
            continue;
        if (!opt.valid(*value))
            return std::nullopt;
        args.emplace_back(opt.keyword);
        args.push_back(*value);
    }
    return args;
}

Command rule_command(const char *action, const std::vector<std::string> &args) {
    Command cmd;
    for (const char *w : {"ip", "rule", action}) cmd.add(w);
    for (const std::string &a : args) cmd.add(a);
    return cmd;
}

// Applies every rule of the list with action "add" or "del". Entries are
// separated by blanks; line ends count as blanks, since "/tmp/pbr_old" is
// usually a saved `nvram get pbr_rule` and ends with one.
void apply_pbr_rules(const char *action, const char *list) {
    bool add = std::string_view(action) == "add";
    for (const std::string &entry : foreach_words(list ? list : "", " \t\r\n")) {
        std::optional<std::vector<std::string>> args =
            entry.size() <= MAX_ENTRY ? rule_arguments(entry) : std::nullopt;
        if (!args) {
            vl_loginfo(FACILITY, "policy rule \"%s\" skipped: bad field", vl_cut(entry, 64).c_str());
            continue;
        }
        if (args->empty())
            continue;
        if (args->size() == 1) {
            // "not" alone selects nothing, and "ip rule del not" removes the
            // first rule of all (the local table's): never run it.
            vl_loginfo(FACILITY, "policy rule \"%s\" skipped: \"not\" without a selector", vl_cut(entry, 64).c_str());
            continue;
        }
        Command cmd = rule_command(action, *args);
        if (!cmd.fits()) {
            vl_loginfo(FACILITY, "policy rule \"%s\" skipped: too long", vl_cut(entry, 64).c_str());
            continue;
        }
        if (add)
            run_logged(rule_command("del", *args));  // so that the rule never exists twice
        run_logged(cmd);
    }
}

}  // namespace

void start_set_routes() {
    std::string lan_gw = nvram_safe_get("lan_gateway");
    if (sv_valid_ipaddr(lan_gw) && lan_gw != "0.0.0.0")
        replace_default_route(lan_gw);

    // A tunnel's gateway is its own PPP address.
    const WanType &t = wan_type();
    std::string wan_gw = nvram_safe_get(t.tunnel ? tunnel_key(t, "get_ip").c_str() : "wan_gateway");
    if (sv_valid_ipaddr(wan_gw) && wan_gw != "0.0.0.0" && !t.disabled)
        replace_default_route(wan_gw);

    for (const std::string &entry : foreach_words(nvram_safe_get("static_route"))) {
        if (entry.size() > MAX_ENTRY)
            vl_loginfo(FACILITY, "static route entry of %zu characters skipped", entry.size());
        else
            set_static_route(entry);
    }

    if (std::optional<std::string> old = read_file(PBR_OLD)) {
        apply_pbr_rules("del", old->c_str());
        eval_va("rm", "-f", PBR_OLD);
    }
    apply_pbr_rules("add", nvram_safe_get("pbr_rule"));

    for (const char *script : {"/tmp/tvrouting", "/tmp/udhcpstaticroutes"})
        if (f_exists(script))
            eval_va("sh", script);
}
