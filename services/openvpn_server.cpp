// OpenVPN server: rows openvpnserver, openvpnserverwan (when the server
// follows the WAN, `openvpn_onwan` 1) and openvpnserversys (when it does
// not). The daemon runs as "openvpnserver", a link to the real program in the
// server's own folder, so the client's stop (of "openvpn") never ends it.
#include <string>
#include <utility>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/jffs.h"
#include "platform/utils/log.h"
#include "platform/utils/symlink.h"
#include "platform/utils/timezone.h"
#include "services/openvpn_common.h"
#include "services/openvpn_server.h"
#include "services/vpn.h"

namespace {

constexpr const char *PROCESS = "openvpnserver";
constexpr const char *DESCRIPTION = "OpenVPN daemon (Server)";
constexpr const char *LINK = "/tmp/openvpn/openvpnserver";
constexpr const char *CCD_DIR = "/tmp/openvpn/ccd";
constexpr const char *JFFS_CCD_DIR = "/jffs/etc/openvpn/ccd";

constexpr KeyFile KEY_FILES[] = {
    {"openvpn_dh", "dh.pem", 0644},       {"openvpn_ca", "ca.crt", 0644},
    {"openvpn_crt", "cert.pem", 0644},    {"openvpn_crl", "ca.crl", 0644},
    {"openvpn_key", "key.pem", 0600},     {"openvpn_tlsauth", "ta.key", 0600},
    {"openvpn_pkcs12", "cert.p12", 0600}, {"openvpn_static", "static.key", 0600},
};

// Files the stop removes besides the key material.
constexpr const char *GENERATED_FILES[] = {
    "/tmp/openvpn/ccd/DEFAULT", "/tmp/openvpn/openvpn.conf", "/tmp/openvpn/route-up.sh",
    "/tmp/openvpn/route-down.sh", OVPN_SERVER_RULES, "/tmp/openvpn/openvpn-auth", "/tmp/openvpn/quickAuth.sh",
};

// The default per-client configuration, on /jffs when it is there.
void write_default_client_config(bool jffs) {
    if (jffs) {
        mkdir_p(JFFS_CCD_DIR, 0700);
        if (*nvram_safe_get("openvpn_ccddef"))
            write_nvram((std::string(JFFS_CCD_DIR) + "/DEFAULT").c_str(), "openvpn_ccddef", 0700);
        return;
    }
    write_nvram((std::string(CCD_DIR) + "/DEFAULT").c_str(), "openvpn_ccddef", 0700);
}

// clcon.sh and cldiscon.sh: the user's commands for a client's connect and
// disconnect (shell text by purpose).
bool write_hook(const char *file, const char *setting) {
    const std::string text = std::string("#!/bin/sh\n") + nvram_safe_get(setting) + "\n";
    const std::string path = std::string(OVPN_SERVER_DIR) + "/" + file;
    if (write_file_atomic(path.c_str(), text, 0700) == 0) return true;
    vl_loginfo(OPENVPN_FACILITY, "cannot write %s", path.c_str());
    return false;
}

bool write_files(bool jffs) {
    if (!write_hook("clcon.sh", "openvpn_clcon") || !write_hook("cldiscon.sh", "openvpn_cldiscon")) return false;
    const std::string conf = openvpn_server_conf(jffs);
    if (write_file_atomic("/tmp/openvpn/openvpn.conf", conf, 0600) != 0) {
        vl_loginfo(OPENVPN_FACILITY, "cannot write /tmp/openvpn/openvpn.conf");
        return false;
    }
    if (openvpn_server_userpass()) write_openvpn_server_auth();
    return write_ovpn_script("/tmp/openvpn/route-up.sh", openvpn_server_route_up()) &&
           write_ovpn_script("/tmp/openvpn/route-down.sh", openvpn_server_route_down());
}

}  // namespace

void start_openvpnserver() {
    if (!nvram_matchi("openvpn_enable", 1)) return;
    load_openvpn_modules();
    update_timezone();
    const bool jffs = jffs_mounted();
    vl_loginfo(OPENVPN_FACILITY, "OpenVPN daemon (Server) starting/restarting...");
    // Root's own folders: what the daemon runs as root lives here.
    if (mkdir_p(CCD_DIR, 0700) != 0 || set_file_mode(OVPN_SERVER_DIR, 0700) != 0) {
        vl_loginfo(OPENVPN_FACILITY, "cannot make %s", CCD_DIR);
        return;
    }
    if (!write_key_files(OVPN_SERVER_DIR, KEY_FILES)) return;
    write_default_client_config(jffs);
    if (!write_files(jffs)) return;
    if (force_symlink(OPENVPN_PROGRAM, LINK) != 0) {
        vl_loginfo(OPENVPN_FACILITY, "cannot link %s", LINK);
        return;
    }
    launch_openvpn(LINK, "openvpn");
}

void stop_openvpnserver() {
    if (stop_process(PROCESS, DESCRIPTION) == STOP_NOT_RUNNING) return;
    // The bridged mode's DHCP blocks, should route-down not have run.
    for (const auto &[chain, dir] : {std::pair{"POSTROUTING", "-o"}, std::pair{"PREROUTING", "-i"}})
        eval_va_silence("ebtables", "-t", "nat", "-D", chain, dir, "tap2", "-p", "ipv4", "--ip-proto", "udp",
                        "--ip-sport", "67:68", "--ip-dport", "67:68", "-j", "DROP");
    remove_key_files(OVPN_SERVER_DIR, KEY_FILES);
    for (const char *file : GENERATED_FILES) remove_file(file);
}

void start_openvpnserverwan() {
    if (nvram_matchi("openvpn_onwan", 1)) start_openvpnserver();
}
void stop_openvpnserverwan() {
    if (nvram_matchi("openvpn_onwan", 1)) stop_openvpnserver();
}
void start_openvpnserversys() {
    if (nvram_matchi("openvpn_onwan", 0)) start_openvpnserver();
}
void stop_openvpnserversys() {
    if (nvram_matchi("openvpn_onwan", 0)) stop_openvpnserver();
}
