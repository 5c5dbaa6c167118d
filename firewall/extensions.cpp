// Which of the firmware's own packet-filter extensions this system has.
//
// Each is probed by letting the loader check (not load) a one-rule file that
// uses it: the loader needs both its own extension library and the kernel's
// support for that, which is exactly what the real load will need.
#include <string>

#include "firewall/fw_context.h"
#include "platform/utils/exec.h"
#include "platform/utils/volatile_file.h"
#include "platform/utils/log.h"

namespace {

struct ExtensionProbe {
    FwExtension ext;
    const char *name;      // in the probe file's name and the log line
    const char *feature;   // what is left out without it
    const char *table;
    const char *rule;
};

constexpr ExtensionProbe PROBES[] = {
    {EXT_TRIGGER, "TRIGGER", "port-trigger rules", "nat", "-j TRIGGER --trigger-type dnat"},
    {EXT_WEBSTR, "webstr", "web filter rules", "filter", "-p tcp -m webstr --host \"probe\" -j DROP"},
    {EXT_LAYER7, "layer7", "layer-7 protocol rules", "filter", "-m layer7 --l7proto bt -j DROP"},
    {EXT_IPP2P, "ipp2p", "peer-to-peer protocol rules", "filter", "-m ipp2p --edk -j DROP"},
    {EXT_MAC_DEST, "mac-destination", "MAC destination rules", "filter",
     "-m mac --mac-destination 00:00:00:00:00:00 -j DROP"},
};

bool probe(const ExtensionProbe &p) {
    std::string path = std::string("/tmp/.fw_probe_") + p.name;
    std::string text = std::string("*") + p.table + "\n:fw_probe - [0:0]\n-A fw_probe " + p.rule + "\nCOMMIT\n";
    if (write_volatile_file(path.c_str(), text, 0600) != 0)
        return false;
    return eval_va_silence("iptables-restore", "--test", path) == 0;
}

}  // namespace

unsigned detect_fw_extensions() {
    unsigned found = 0;
    for (const ExtensionProbe &p : PROBES)
        if (probe(p))
            found |= p.ext;
    return found;
}

bool fw_has(const FwContext &ctx, FwExtension ext) {
    if (ctx.extensions & ext)
        return true;
    if (!(ctx.reported & ext)) {
        ctx.reported |= ext;
        for (const ExtensionProbe &p : PROBES)
            if (p.ext == ext)
                vl_loginfo("firewall", "%s left out: this system has no %s extension", p.feature, p.name);
    }
    return false;
}
