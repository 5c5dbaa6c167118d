// Which of the firmware's own packet-filter extensions this system has.
//
// Each is probed by letting the loader check (not load) a one-rule file that
// uses it: the loader needs both its own extension library and the kernel's
// support for that, which is exactly what the real load will need.
//
// The answer changes only with the kernel's modules (the loader's libraries
// change with a new image, and /tmp with a boot), so it is kept in /tmp with
// the list of modules it was found with, and probed again when a module came
// or went: a firewall start then runs no probe at all.
#include <cstdio>
#include <optional>
#include <string>

#include "firewall/fw_context.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/hash.h"
#include "platform/utils/log.h"
#include "platform/utils/volatile_file.h"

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

constexpr const char *EXTENSIONS_FILE = "/tmp/.fw_extensions";  // "MODULES-HASH BITS\n"

enum class Probe { FOUND, MISSING, NOT_RUN };

Probe probe(const ExtensionProbe &p) {
    std::string path = std::string("/tmp/.fw_probe_") + p.name;
    std::string text = std::string("*") + p.table + "\n:fw_probe - [0:0]\n-A fw_probe " + p.rule + "\nCOMMIT\n";
    if (write_volatile_file(path.c_str(), text, 0600) != 0)
        return Probe::NOT_RUN;
    return eval_va_silence("iptables-restore", "--test", path) == 0 ? Probe::FOUND : Probe::MISSING;
}

std::string modules_hash() {
    std::string names;
    for (const std::string &name : loaded_modules())
        names += name + "\n";
    return hash_string(names);
}

std::optional<unsigned> kept_answer(const std::string &modules) {
    std::optional<std::string> text = read_file(EXTENSIONS_FILE);
    char hash[17];
    unsigned bits;
    if (!text || sscanf(text->c_str(), "%16s %u", hash, &bits) != 2 || modules != hash)
        return std::nullopt;
    return bits;
}

}  // namespace

unsigned detect_fw_extensions() {
    const std::string modules = modules_hash();
    if (std::optional<unsigned> kept = kept_answer(modules))
        return *kept;
    unsigned found = 0;
    bool complete = true;
    for (const ExtensionProbe &p : PROBES) {
        Probe result = probe(p);
        complete &= result != Probe::NOT_RUN;
        if (result == Probe::FOUND)
            found |= p.ext;
    }
    // An answer with a probe that could not run is used once, not kept.
    if (complete)
        write_volatile_file(EXTENSIONS_FILE, modules + " " + std::to_string(found) + "\n", 0644);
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
