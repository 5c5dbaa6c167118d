// advgrp_<N>: the services, peer-to-peer protocols, web hosts and URLs that
// rule N filters for its hosts.
#include <strings.h>

#include <cstring>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "firewall/fw_values.h"
#include "firewall/restrictions.h"
#include "firewall/rule_file.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/strings.h"

namespace {

// Eight characters, stored literally in the settings. separated_items needs it after each item,
// while emit_selected_services also takes a last name without it.
constexpr const char *SEPARATOR = "<&nbsp;>";
constexpr size_t SELECTION_SIZE = 1024;
constexpr size_t ITEM_SIZE = 256;
constexpr size_t WHOLE_WEB_LIST_SIZE = 1024;

// Names of the P2P match's options.
struct P2pOption {
    const char *name, *option;
};
// Maps service names to option names, and several names may share one: gnutella and bearshare both
// become "gnu". A service name missing here gets no rule.
constexpr P2pOption P2P_OPTIONS[] = {
    {"bittorrent", "bit"}, {"edonkey", "edk"},     {"gnutella", "gnu"}, {"ares", "ares"},
    {"applejuice", "apple"}, {"bearshare", "gnu"}, {"directconnect", "dc"}, {"kazaa", "kazaa"},
    {"mute", "mute"},        {"soulseek", "soul"}, {"waste", "waste"},  {"winmx", "winmx"},
    {"xdcc", "xdcc"},
};

// The whole built-in peer-to-peer list, with the extension each line needs.
struct P2pRule {
    FwExtension ext;
    // Filled in by emit_p2p_list with the rule number and then the drop target, so each line needs
    // exactly one %d followed by one %s.
    const char *fmt;
};
constexpr P2pRule P2P_RULES[] = {
    {EXT_IPP2P, "advgrp_%d -m ipp2p --edk -j %s"},
    {EXT_IPP2P, "advgrp_%d -m ipp2p --dc -j %s"},
    {EXT_IPP2P, "advgrp_%d -m ipp2p --gnu -j %s"},
    {EXT_IPP2P, "advgrp_%d -m ipp2p --kazaa -j %s"},
    {EXT_IPP2P, "advgrp_%d -m ipp2p --bit -j %s"},
    {EXT_IPP2P, "advgrp_%d -m ipp2p --apple -j %s"},
    {EXT_IPP2P, "advgrp_%d -m ipp2p --soul -j %s"},
    {EXT_IPP2P, "advgrp_%d -m ipp2p --winmx -j %s"},
    {EXT_IPP2P, "advgrp_%d -m ipp2p --ares -j %s"},
    {EXT_IPP2P, "advgrp_%d -m ipp2p --mute -j %s"},
    {EXT_IPP2P, "advgrp_%d -m ipp2p --waste -j %s"},
    {EXT_IPP2P, "advgrp_%d -m ipp2p --xdcc -j %s"},
    {EXT_LAYER7, "advgrp_%d -m length --length 0:550 -m layer7 --l7proto bt -j %s"},
    {EXT_LAYER7, "advgrp_%d  -p tcp -m layer7 --l7proto ares -j %s"},
    {EXT_LAYER7, "advgrp_%d -m layer7 --l7proto bt4 -j %s"},
    {EXT_LAYER7, "advgrp_%d -m layer7 --l7proto bt1 -j %s"},
    {EXT_LAYER7, "advgrp_%d -m layer7 --l7proto bittorrent -j %s"},
    {EXT_LAYER7, "advgrp_%d -m layer7 --l7proto bt2 -j %s"},
    {EXT_LAYER7, "advgrp_%d -p tcp -m layer7 --l7proto gnutella -j %s"},
    {EXT_LAYER7, "advgrp_%d -m layer7 --l7proto applejuice -j %s"},
    {EXT_LAYER7, "advgrp_%d -p tcp -m layer7 --l7proto directconnect -j %s"},
    {EXT_LAYER7, "advgrp_%d -p tcp -m layer7 --l7proto soulseek -j %s"},
    {EXT_LAYER7, "advgrp_%d -p tcp -m layer7 --l7proto openft -j %s"},
    {EXT_LAYER7, "advgrp_%d -m layer7 --l7proto fasttrack -j %s"},
    {EXT_LAYER7, "advgrp_%d -m layer7 --l7proto imesh -j %s"},
    {EXT_LAYER7, "advgrp_%d -m layer7 --l7proto audiogalaxy -j %s"},
    {EXT_LAYER7, "advgrp_%d -p tcp -m layer7 --l7proto bearshare -j %s"},
    {EXT_LAYER7, "advgrp_%d -m layer7 --l7proto edonkey -j %s"},
    {EXT_LAYER7, "advgrp_%d -m layer7 --l7proto freenet -j %s"},
    {EXT_LAYER7, "advgrp_%d -m layer7 --l7proto gnucleuslan -j %s"},
    {EXT_LAYER7, "advgrp_%d -m layer7 --l7proto goboogy -j %s"},
    {EXT_LAYER7, "advgrp_%d -m layer7 --l7proto hotline -j %s"},
    {EXT_LAYER7, "advgrp_%d -p tcp -m layer7 --l7proto mute -j %s"},
    {EXT_LAYER7, "advgrp_%d -p tcp -m layer7 --l7proto napster -j %s"},
    {EXT_LAYER7, "advgrp_%d -p tcp -m layer7 --l7proto soribada -j %s"},
    {EXT_LAYER7, "advgrp_%d -m layer7 --l7proto tesla -j %s"},
};

// A word the layer-7 match takes as a protocol name.
bool l7_name(const std::string &s) {
    // The name goes unquoted into a rule line, where a blank would start a new option; hence
    // letters, digits, '_' and '-' only.
    return !s.empty() && s.size() <= 32 &&
           std::all_of(s.begin(), s.end(), [](char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; });
}

// The parts of a "<&nbsp;>"-joined list that are followed by the separator.
std::vector<std::string> separated_items(const std::string &text, size_t item_size) {
    std::vector<std::string> items;
    size_t pos = 0;
    // With "a.com<&nbsp;>b.com<&nbsp;>" the separators are found at 5 and 18 and the search
    // resumes at 13, which gives both hosts. Text after the last separator is dropped, and two
    // separators in a row give an empty item.
    for (size_t sep; (sep = text.find(SEPARATOR, pos)) != std::string::npos; pos = sep + strlen(SEPARATOR))
        items.push_back(vl_cut(text.substr(pos, sep - pos), item_size));
    return items;
}

void emit_telemetry(int n, const TelemetryList &list, const char *d) {
    if (list.dnsmasq_flag)
        nvram_seti(list.dnsmasq_flag, 1);
    for (size_t i = 0; i < list.count; ++i) {
        const TelemetryBlock &b = list.blocks[i];
        // The prefix is read only for lists of networks; a list of single addresses leaves it out
        // of the rule.
        if (list.single_addresses)
            emit_chain_rule("advgrp_%d -d %d.%d.%d.%d -j %s", n, b.a, b.b, b.c, b.d, d);
        else
            emit_chain_rule("advgrp_%d -d %d.%d.%d.%d/%d -j %s", n, b.a, b.b, b.c, b.d, b.prefix, d);
    }
}

void emit_p2p_service(const FwContext &ctx, int n, const std::string &name, const char *d) {
    const char *option = nullptr;
    for (const P2pOption &o : P2P_OPTIONS)
        if (strcasecmp(o.name, name.c_str()) == 0)
            option = o.option;
    // An unknown name ends here, before a module is loaded for it.
    if (!option)
        return;
    fw_insmod(ctx, "ipt_ipp2p xt_ipp2p");
    // Without the ipp2p match only this rule is left out. The function goes on, because BitTorrent
    // has layer-7 rules that do not depend on it.
    if (fw_has(ctx, EXT_IPP2P))
        emit_chain_rule("advgrp_%d -m ipp2p --%s -j %s", n, option, d);
    // Compares the option and not the name, whose upper and lower case may vary. Only "bittorrent"
    // maps to "bit".
    if (std::string(option) != "bit")
        return;
    fw_insmod(ctx, "ipt_layer7 xt_layer7");
    if (!fw_has(ctx, EXT_LAYER7))
        return;
    // The length match limits this pattern to packets of at most 550 bytes; the next two patterns
    // are tried at every size.
    emit_chain_rule("advgrp_%d -m length --length 0:550 -m layer7 --l7proto bt -j %s", n, d);
    emit_chain_rule("advgrp_%d -m layer7 --l7proto bt1 -j %s", n, d);
    emit_chain_rule("advgrp_%d -m layer7 --l7proto bt2 -j %s", n, d);
}

// Works in two independent steps: the protocol gives port or ICMP rules, then the name is looked
// up among the telemetry lists. A TCP service that is also a telemetry list therefore gets both
// kinds of rules, even when its port was refused. A telemetry name takes precedence over the "l7"
// and "p2p" branches.
void emit_service(const FwContext &ctx, int n, const FilterService &svc) {
    const char *d = ctx.log_drop.c_str();
    bool tcp = svc.proto == "tcp" || svc.proto == "both", udp = svc.proto == "udp" || svc.proto == "both";
    // The port matters for TCP and UDP alone, so the other protocols may carry any value there.
    // "both" gives one rule for each of the two.
    if ((tcp || udp) && !fw_is_port_range(svc.port)) {
        fw_skip("service", svc.name, "port not valid");
    } else {
        if (tcp)
            emit_chain_rule("advgrp_%d -p tcp --dport %s -j %s", n, svc.port.c_str(), d);
        if (udp)
            emit_chain_rule("advgrp_%d -p udp --dport %s -j %s", n, svc.port.c_str(), d);
    }
    if (svc.proto == "icmp")
        emit_chain_rule("advgrp_%d -p icmp -j %s", n, d);
    if (!nvram_match("dnsmasq_telemetry", "0"))
        nvram_seti("dnsmasq_telemetry", 0);
    if (const TelemetryList *list = find_telemetry_list(svc.name)) {
        emit_telemetry(n, *list, d);
    } else if (svc.proto == "l7") {
        std::string name = svc.name;
        // The cast matters: tolower is undefined for negative values, which a plain char can hold
        // for bytes above 127.
        for (char &c : name)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        fw_insmod(ctx, "ipt_layer7 xt_layer7");
        if (!l7_name(name))
            fw_skip("layer-7 service", name, "not a protocol name");
        else if (fw_has(ctx, EXT_LAYER7))
            emit_chain_rule("advgrp_%d -m layer7 --l7proto %s -j %s", n, name.c_str(), d);
    } else if (svc.proto == "p2p") {
        emit_p2p_service(ctx, n, svc.name, d);
    }
}

void emit_selected_services(const FwContext &ctx, int n, const std::vector<FilterService> &services) {
    std::string selection = vl_cut(nvram_nget("filter_port_grp%d", n), SELECTION_SIZE);
    size_t pos = 0;
    // After a trailing separator pos equals the size; substr still allows that and returns an
    // empty name, which ends the loop. An empty name in the middle ends it too, so names after a
    // doubled separator are not read.
    while (pos <= selection.size()) {
        size_t sep = selection.find(SEPARATOR, pos);
        std::string name = selection.substr(pos, sep == std::string::npos ? std::string::npos : sep - pos);
        if (name.empty())
            break;
        // Does not stop at the first match: when several services share the selected name, each
        // adds its rules, in the order of the service list.
        for (const FilterService &svc : services)
            if (svc.name == name)
                emit_service(ctx, n, svc);
        if (sep == std::string::npos)
            break;
        pos = sep + strlen(SEPARATOR);
    }
}

void emit_p2p_list(const FwContext &ctx, int n) {
    if (!nvram_nmatch("1", "filter_p2p_grp%d", n))
        return;
    fw_insmod(ctx, "ipt_layer7 xt_layer7 ipt_ipp2p xt_ipp2p");
    // Each line is written only if its extension was detected, because iptables-restore rejects
    // its input over a match it does not know. With just one of the two extensions present, that
    // half of the list still works.
    for (const P2pRule &r : P2P_RULES)
        if (fw_has(ctx, r.ext))
            emit_chain_rule(r.fmt, n, ctx.log_drop.c_str());
}

// Web hosts or URLs: the whole list for the web match, then each item for
// the string match.
void emit_web_list(const FwContext &ctx, int n, const char *key_fmt, const char *web_fmt) {
    std::string value = nvram_nget(key_fmt, n);
    if (value.empty())
        return;
    const char *r = ctx.log_reject.c_str();
    fw_insmod(ctx, "ipt_webstr");
    // The value goes between double quotes in one rule line, separators included, so a quote
    // inside it would end the argument early. If the list is refused as a whole, its items are
    // still checked one by one below.
    if (!fw_is_quoted_text(value, WHOLE_WEB_LIST_SIZE))
        fw_skip("web filter", value, "list holds quotes, backslashes or control characters");
    else if (fw_has(ctx, EXT_WEBSTR))
        emit_chain_rule(web_fmt, n, value.c_str(), r);
    for (std::string item : separated_items(value, ITEM_SIZE)) {
        if (item.find("https://") != std::string::npos)
            item = item.substr(8);
        // Items were cut at ITEM_SIZE, 256, which is well above this limit. An overlong one is
        // thus refused here and not shortened to a beginning that would match more than was asked
        // for.
        if (!fw_is_quoted_text(item, 128)) {
            fw_skip("web filter", item, "not a plain text of at most 128 characters");
            continue;
        }
        // Searches the packet bytes up to offset 600 on any TCP port. It needs no webstr
        // extension, so these rules are written even where the whole-list rule above was left out.
        emit_chain_rule("advgrp_%d -p tcp -m string --string \"%s\" --algo bm --from 1 --to 600 -j %s", n,
                        item.c_str(), r);
    }
}

}  // namespace

// The call order is the order of the rules in the chain: selected services, the built-in
// peer-to-peer list, hosts, URLs. The first two use the drop target, the web lists the reject
// target. Each web format takes the rule number, the list and the target, in that order.
void emit_service_filters(const FwContext &ctx, int n, const std::vector<FilterService> &services) {
    emit_selected_services(ctx, n, services);
    emit_p2p_list(ctx, n);
    emit_web_list(ctx, n, "filter_web_host%d", "advgrp_%d -p tcp -m webstr --host \"%s\" -j %s");
    emit_web_list(ctx, n, "filter_web_url%d", "advgrp_%d -p tcp -m webstr --url \"%s\" -j %s");
}
