// Built-in block lists, switched on by access restrictions: telemetry hosts
// of one desktop operating system and of one network-equipment maker, and
// the names with which browsers and one vendor's relay service detect that
// encrypted DNS may be used (answered "no such domain", so clients keep using
// this server). A "server=/NAME/" line with no address answers NAME and its
// subdomains locally instead of forwarding them.
//
// The lists are data: add a name as one more row.
#include <string>

#include "platform/nvram/nvram.h"
#include "services/dnsmasq_conf.h"

namespace {

constexpr const char *OS_TELEMETRY[] = {
    "a-0001.a-msedge.net",
    "alpha.telemetry.microsoft.com",
    "browser.events.data.microsoft.com",
    "ceuswatcab01.blob.core.windows.net",
    "ceuswatcab02.blob.core.windows.net",
    "choice.microsoft.com",
    "choice.microsoft.com.nsatc.net",
    "compatexchange.cloudapp.net",
    "corp.sts.microsoft.com",
    "corpext.msitadfs.glbdns2.microsoft.com",
    "cs1.wpc.v0cdn.net",
    "df.telemetry.microsoft.com",
    "diagnostics.support.microsoft.com",
    "eaus2watcab01.blob.core.windows.net",
    "eaus2watcab02.blob.core.windows.net",
    "eu.vortex-win.data.microsoft.com",
    "feedback.microsoft-hohm.com",
    "feedback.search.microsoft.com",
    "feedback.windows.com",
    "functional.events.data.microsoft.com",
    "i1.services.social.microsoft.com",
    "i1.services.social.microsoft.com.nsatc.net",
    "kmwatsonc.events.data.microsoft.com",
    "mobile.events.data.microsoft.com",
    "modern.watson.data.microsoft.com",
    "oca.microsoft.com",
    "oca.telemetry.microsoft.com",
    "oca.telemetry.microsoft.com.nsatc.net",
    "pre.footprintpredict.com",
    "redir.metaservices.microsoft.com",
    "reports.wes.df.telemetry.microsoft.com",
    "self.events.data.microsoft.com",
    "services.wes.df.telemetry.microsoft.com",
    "settings-sandbox.data.microsoft.com",
    "settings-win.data.microsoft.com",
    "sqm.df.telemetry.microsoft.com",
    "sqm.telemetry.microsoft.com",
    "sqm.telemetry.microsoft.com.nsatc.net",
    "statsfe1.ws.microsoft.com",
    "statsfe2.update.microsoft.com.akadns.net",
    "statsfe2.ws.microsoft.com",
    "survey.watson.microsoft.com",
    "telecommand.telemetry.microsoft.com",
    "telecommand.telemetry.microsoft.com.nsatc.net",
    "telemetry.appex.bing.net",
    "telemetry.microsoft.com",
    "telemetry.remoteapp.windowsazure.com",
    "telemetry.urs.microsoft.com",
    "umwatson.events.data.microsoft.com",
    "us.vortex-win.data.microsoft.com",
    "v10.events.data.microsoft.com",
    "v10.vortex-win.data.microsoft.com",
    "v10c.events.data.microsoft.com",
    "v20.events.data.microsoft.com",
    "v20.vortex-win.data.microsoft.com",
    "vortex-sandbox.data.microsoft.com",
    "vortex-win-sandbox.data.microsoft.com",
    "vortex-win.data.microsoft.com",
    "vortex.data.microsoft.com",
    "watson.events.data.microsoft.com",
    "watson.live.com",
    "watson.microsoft.com",
    "watson.ppe.telemetry.microsoft.com",
    "watson.telemetry.microsoft.com",
    "watson.telemetry.microsoft.com.nsatc.net",
    "wes.df.telemetry.microsoft.com",
    "weus2watcab01.blob.core.windows.net",
    "weus2watcab02.blob.core.windows.net",
};

constexpr const char *EQUIPMENT_TELEMETRY[] = {
    "sp-dir.uwn.com",
    "trace.svc.ui.com",
    "trace.ui.com",
};

// The browsers' canary domain, then the relay service's two host names.
constexpr const char *ENCRYPTED_DNS_LINE = "address=/use-application-dns.net/mask.icloud.com/mask-h2.icloud.com/";

struct BlockList {
    const char *key;  // the list is written when this setting is "1"
    const char *const *names;
    size_t count;
};
template <size_t N>
constexpr BlockList list(const char *key, const char *const (&names)[N]) { return {key, names, N}; }

constexpr BlockList BLOCK_LISTS[] = {
    list("dnsmasq_ms_telemetry", OS_TELEMETRY),
    list("dnsmasq_ubnt_telemetry", EQUIPMENT_TELEMETRY),
};

}  // namespace

void dnsmasq_blocklist_section(ConfFile &conf) {
    for (const BlockList &b : BLOCK_LISTS) {
        if (!nvram_match(b.key, "1")) continue;
        for (size_t i = 0; i < b.count; ++i) conf.add(std::string("server=/") + b.names[i] + "/");
    }
    if (nvram_match("dns_redirectdot", "1")) conf.add(ENCRYPTED_DNS_LINE);
}
