// RADIUS server: rows freeradius and gen_radius_cert. radiusd runs from a
// copy of the installed configuration tree on the flash file system, patched
// from the settings, with certificates made on first use and the clients
// and users of the platform's databases.
#include <string>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/cert.h"
#include "platform/utils/disk_space.h"
#include "platform/utils/exec.h"
#include "platform/utils/files.h"
#include "platform/utils/jffs.h"
#include "platform/utils/log.h"
#include "platform/utils/process.h"
#include "services/freeradius.h"
#include "services/vpn.h"

namespace {

constexpr uint64_t MIN_FREE_BYTES = 8 * 1024 * 1024;

void copy_radius_config() {
    if (f_exists("/jffs/etc/freeradius/radiusd.conf")) return;
    mkdir_p("/jffs/etc", 0700);
    mkdir_p(RADIUS_DIR, 0700);
    eval_va("cp", "-R", RADIUS_STOCK_DIR, "/jffs/etc");
}

// The copy lives on flash: never written into the root flash under an
// unmounted /jffs, nor into a file system that is nearly full.
bool flash_ready() {
    if (!jffs_mounted()) {
        vl_loginfo(RADIUS_LOG, "/jffs is not mounted: not started");
        return false;
    }
    if (freediskSpace(JFFS_DIR) < MIN_FREE_BYTES) {
        vl_loginfo(RADIUS_LOG, "less than 8 MiB free on /jffs: not started");
        return false;
    }
    return true;
}

}  // namespace

RadiusSettings radius_settings() {
    return {nvram_default_get("radius_port", "1812"), nvram_default_get("radius_passphrase", RADIUS_DEFAULT_PASSPHRASE),
            nvram_default_get("radius_common", "Velmar FreeRadius Certificate"), nvram_safe_get("wan_hostname")};
}

void start_freeradius() {
    const RadiusSettings s = radius_settings();
    if (!nvram_default_match("radius_enabled", "1", "0")) {
        stop_freeradius();
        return;
    }
    if (!flash_ready()) return;
    if (s.passphrase == RADIUS_DEFAULT_PASSPHRASE)
        vl_loginfo(RADIUS_LOG, "warning: radius_passphrase is the published factory value; set one of your own "
                               "and make new certificates");
    copy_radius_config();
    write_radius_site(s);
    write_radius_eap(s);
    if (!f_exists("/jffs/etc/freeradius/certs/server.pem")) start_gen_radius_cert();
    if (!write_radius_clients() || !write_radius_users()) return;
    if (reload_process("radiusd") != 0) vl_logstart(RADIUS_LOG, log_eval_va("radiusd", "-d", RADIUS_DIR));
}

void stop_freeradius() { stop_process("radiusd", "daemon"); }

void restart_freeradius() { start_freeradius(); }

void start_gen_radius_cert() {
    if (nvram_match("cert_running", "1") && pidof("openssl") > 0) return;  // a generation is running
    const RadiusSettings s = radius_settings();
    copy_radius_config();
    if (gen_cert("/jffs/etc/freeradius/certs/server.cnf", CERT_SERVER, s.common.c_str(), s.passphrase.c_str()) != 0 ||
        gen_cert("/jffs/etc/freeradius/certs/ca.cnf", CERT_CA, s.common.c_str(), s.passphrase.c_str()) != 0) {
        vl_loginfo(RADIUS_LOG, "certificates not made");
        return;
    }
    nvram_set("cert_running", "1");
    vl_system("cd /jffs/etc/freeradius/certs && ./bootstrap");
    write_radius_eap(s);
    nvram_set("cert_running", "0");
}
