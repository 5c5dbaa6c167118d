// The forwarding fast path: the accelerator that `sfe` selects is loaded and
// configured, every other one removed.
#include <cstring>

#include "firewall/firewall.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"

namespace {

constexpr const char *SHORTCUT_MODULES = "fast-classifier shortcut-fe-ipv6 shortcut-fe";
constexpr const char *ECM_MODULES = "ecm hyfi-bridging qca-nss-sfe";
constexpr const char *CTF_SWITCH = "/proc/ctf";
constexpr const char *NSS_REDIRECT = "/proc/sys/dev/nss/general/redirect";
constexpr const char *SKIP_TO_BRIDGE_INGRESS = "/sys/fast_classifier/skip_to_bridge_ingress";
// Stop the IPv4 and the IPv6 front end, then mark all connections defunct.
constexpr const char *ECM_SHUTDOWN_FILES[] = {"/sys/kernel/debug/ecm/front_end_ipv4_stop",
                                              "/sys/kernel/debug/ecm/front_end_ipv6_stop",
                                              "/sys/kernel/debug/ecm/ecm_db/defunct_all"};

// Connection-manager variants of `sfe`.
struct EcmMode {
    const char *value;
    const char *front_end;  // parameter of the ecm module
    int redirect;           // NSS redirect switch
    const char *message;
};

constexpr EcmMode ECM_MODES[] = {
    {"3", "front_end_selection=1", 1, "Enhanced Connection Manager (ECM) forwarding engine successfully started"},
    {"4", "front_end_selection=2", 0, "shortcut (NSS-SFE) forwarding engine successfully started"},
    {"5", "front_end_selection=4", 1, "Enhanced Connection Manager (ECM+NSS-SFE) forwarding engine successfully started"},
};

// The kernel switches are written directly: every firewall start passes
// here, and a shell per value would cost more than the rest of this file.
void set_nss_redirect(int on) {
    writeproc(NSS_REDIRECT, on ? "1" : "0");
}

void stop_connection_manager_front_ends() {
    for (const char *path : ECM_SHUTDOWN_FILES)
        writeproc(path, "1");
}

void start_shortcut() {
    eval_va("modprobe", "ipv6");
    insmod("shortcut-fe shortcut-fe-ipv6 fast-classifier");
    writeproc(CTF_SWITCH, "0");
    stop_connection_manager_front_ends();
    rmmod(ECM_MODULES);
    writeproc(SKIP_TO_BRIDGE_INGRESS, "1");
    set_nss_redirect(0);
    vl_loginfo("sfe", "shortcut (SFE) forwarding engine successfully started");
}

void start_ctf() {
    rmmod(SHORTCUT_MODULES);
    stop_connection_manager_front_ends();
    rmmod(ECM_MODULES);
    writeproc(CTF_SWITCH, "1");
    set_nss_redirect(0);
    vl_loginfo("ctf", "fast path (CTF) forwarding successfully started");
}

void start_ecm(const EcmMode &mode) {
    rmmod(SHORTCUT_MODULES);
    writeproc(CTF_SWITCH, "0");
    eval_va("insmod", "qca-nss-sfe");
    insmod("hyfi-bridging");
    eval_va("insmod", "ecm", mode.front_end);
    set_nss_redirect(mode.redirect);
    vl_loginfo("ecm-nss", "%s", mode.message);
}

void remove_accelerators() {
    rmmod(SHORTCUT_MODULES);
    stop_connection_manager_front_ends();
    set_nss_redirect(0);
    rmmod(ECM_MODULES);
    writeproc(CTF_SWITCH, "0");
}

}  // namespace

void start_sfe() {
    const char *sfe = nvram_safe_get("sfe");
    if (strcmp(sfe, "1") == 0)
        return start_shortcut();
    if (strcmp(sfe, "2") == 0)
        return start_ctf();
    for (const EcmMode &mode : ECM_MODES)
        if (strcmp(sfe, mode.value) == 0)
            return start_ecm(mode);
    remove_accelerators();
}

void stop_sfe() {
    remove_accelerators();
    vl_loginfo("sfe", "shortcut forwarding engine successfully stopped");
}
