// Port triggers ("port_trigger": name>state>proto>first>last>rfirst>rlast):
// outgoing traffic to the trigger ports opens the related ports inbound.
#include <string>

#include "firewall/builders.h"
#include "firewall/fw_values.h"
#include "firewall/rule_file.h"
#include "platform/utils/strings.h"

// Walks the space-separated list, splits each entry into seven fields and writes TRIGGER rules
// into trigger_out through emit_chain_rule. Entries that are off, incomplete or of another
// protocol are passed over silently, while a bad port range is logged. A null list counts as
// empty.
void emit_port_triggers(const FwContext &ctx, const char *list) {
    for (const std::string &entry : foreach_words(list ? list : "", " ", 256)) {
        std::optional<std::string> f[7];
        for (int i = 0; i < 7; ++i)
            f[i] = getentrybyidx(entry, i);
        // Having the last field stands for having all seven, which the dereferences below rely on.
        if (!f[6] || *f[1] == "off")
            continue;
        const std::string &proto = *f[2];
        if (proto != "tcp" && proto != "udp" && proto != "both")
            continue;
        if (!fw_is_port_range(*f[3] + ":" + *f[4]) || !fw_is_port_range(*f[5] + ":" + *f[6])) {
            fw_skip("port trigger", entry, "port range not valid");
            continue;
        }
        // Asked only once an entry has passed its checks; without the extension no later entry
        // could be written either, so the loop ends.
        if (!fw_has(ctx, EXT_TRIGGER))
            return;
        const char *tf = f[3]->c_str(), *tl = f[4]->c_str(), *rf = f[5]->c_str(), *rl = f[6]->c_str();
        if (proto != "both") {
            const char *p = proto.c_str();
            emit_chain_rule("trigger_out -p %s -m %s --dport %s:%s -j TRIGGER --trigger-type out --trigger-proto %s "
                            "--trigger-match %s-%s --trigger-relate %s-%s",
                            p, p, tf, tl, p, tf, tl, rf, rl);
            continue;
        }
        // Two rules, since --dport needs a concrete protocol; either one opens the related ports
        // for all protocols.
        for (const char *p : {"tcp", "udp"})
            emit_chain_rule("trigger_out -p %s --dport %s:%s -j TRIGGER --trigger-type out --trigger-proto all "
                            "--trigger-match %s-%s --trigger-relate %s-%s",
                            p, tf, tl, tf, tl, rf, rl);
    }
}
