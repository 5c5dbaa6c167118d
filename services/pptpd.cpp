// PPTP server: row pptpd. pptpd accepts PPTP connections and runs pppd for
// each client with the options written here; the connection scripts keep the
// list of connected clients and a per-peer usage database, which a copy on
// the flash file system carries over restarts of the router.
#include <cstdio>
#include <cstring>

#include "core/daemon_control.h"
#include "core/row_calls.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/log.h"
#include "services/ppp_servers.h"
#include "services/pptpd.h"
#include "services/vpn.h"

namespace {

constexpr const char *USAGE = "usage: poptop [start|stop|restart]\n";

int usage() {
    fputs(USAGE, stderr);
    return 22;
}

}  // namespace

void start_pptpd() {
    if (!nvram_matchi("pptpd_enable", 1)) return;
    stop_pptpd();
    insmod("gre");
    insmod("pptp");
    if (ppp_server_flash_usable()) {
        mkdir_p("/jffs/etc/pptpd", 0700);
        ppp_server_copy_peer_db(PPTP_SAVED_PEER_DB, PPTP_PEER_DB);
    }
    mkdir_p(PPTPD_DIR, 0744);
    write_pptpd_options();
    write_pptpd_radius_files();
    write_pptpd_conf();
    write_pptpd_scripts();
    write_pptpd_secrets();
    call_row_start("pppmodules");
    log_eval_va("pptpd", "-c", PPTPD_CONF, "-o", PPTPD_OPTIONS);
}

void stop_pptpd() {
    stop_process("pptpd", "pptp server");
    stop_process("bcrelay", "pptp broadcast relay");
    remove_file(PPTP_CONNECTED);
    if (ppp_server_flash_usable()) ppp_server_copy_peer_db(PPTP_PEER_DB, PPTP_SAVED_PEER_DB);
    vl_loginfo(PPTPD_LOG, "daemon successfully stopped");
}

int pptpd_main(int argc, char **argv) {
    if (argc < 2 || !argv[1]) return usage();
    const char *command = argv[1];
    // The connection scripts' accounting: whole words, never matched below.
    if (strcmp(command, "connected") == 0) return pptpd_connected(argc - 2, argv + 2);
    if (strcmp(command, "disconnected") == 0) return pptpd_disconnected(argc - 2, argv + 2);
    if (strstr(command, "restart")) {
        stop_pptpd();
        start_pptpd();
    } else if (strstr(command, "start")) {
        start_pptpd();
    } else if (strstr(command, "stop")) {
        stop_pptpd();
    } else {
        return usage();
    }
    return 0;
}
