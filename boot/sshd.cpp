// sshd: the SSH server (dropbear) with its host key kept in the settings.
//
// The key lives in `sshd_ed25519_host_key` in the OpenSSH text form; when it
// is empty a new key is generated once and stored. The daemon gets the key
// file converted to its own format.
#include <string>
#include <vector>

#include "boot/accounts.h"
#include "boot/boot.h"
#include "boot/defaults.h"
#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/ipv4.h"
#include "platform/utils/log.h"

namespace {

constexpr const char *LOG_FACILITY = "sshd";
constexpr const char *SSH_DIR = "/tmp/root/.ssh";
constexpr const char *HOST_KEY = "/tmp/root/.ssh/ssh_host_ed25519_key";
constexpr const char *AUTHORIZED_KEYS = "/tmp/root/.ssh/authorized_keys";
constexpr const char *LOGIN_BANNER = "/tmp/loginprompt";
constexpr const char *EXPORTED_KEY = "/tmp/tmp_host_key";
constexpr const char *HOST_KEY_SETTING = "sshd_ed25519_host_key";
constexpr const char *DEFAULT_PORT = "22";
constexpr long MAX_WINDOW = 10 * 1024 * 1024;  // the largest receive window dropbear takes
constexpr size_t MAX_KEY_TEXT = 4095;

// Generates a host key, stores its OpenSSH text and writes the key file from it.
void generate_host_key() {
    eval_va("dropbearkey", "-t", "ed25519", "-f", HOST_KEY);
    eval_va("dropbearconvert", "dropbear", "openssh", HOST_KEY, EXPORTED_KEY);
    auto text = read_file(EXPORTED_KEY);
    if (text && !text->empty()) nvram_set(HOST_KEY_SETTING, text->substr(0, MAX_KEY_TEXT).c_str());
    remove_file(EXPORTED_KEY);
    nvram_to_file(HOST_KEY_SETTING, HOST_KEY);
}

// The listening port: `sshd_port` when it is a port number, else 22.
std::string listen_port() {
    const char *port = nvram_safe_get("sshd_port");
    if (sv_valid_range(port, 1, 65535)) return port;
    if (*port) vl_loginfo(LOG_FACILITY, "sshd_port is no port number; using %s", DEFAULT_PORT);
    return DEFAULT_PORT;
}

}  // namespace

const char *sshd_deps() {
    return "sshd_enable http_username http_passwd sshd_ed25519_host_key sshd_authorized_keys "
           "sshd_port sshd_rw sshd_passwd_auth sshd_forwarding";
}
const char *sshd_proc() { return "dropbear"; }

void start_sshd() {
    nvram_unset("sshd_rsa_host_key");
    stop_sshd();
    if (!on_unless_zero("sshd_enable") || factory_credentials()) return;

    mkdir_p(SSH_DIR, 0700);
    if (!nvram_matchi("sshd_keyready", 1)) remove_file("/tmp/id_ed25519_ssh");

    bool generated = false;
    if (nvram_to_file(HOST_KEY_SETTING, HOST_KEY) != 0) {
        generate_host_key();
        generated = true;
    }
    eval_va("dropbearconvert", "openssh", "dropbear", HOST_KEY, HOST_KEY);
    nvram_unset("sshd_dss_host_key");
    if (generated) nvram_commit();

    // No keys in the settings means no key logins: an old file must not outlive them.
    if (nvram_to_file("sshd_authorized_keys", AUTHORIZED_KEYS) != 0) remove_file(AUTHORIZED_KEYS);

    stop_sshd();
    // dropbear refuses to start at all when its banner file is missing.
    std::vector<std::string> argv = {"dropbear"};
    if (f_exists(LOGIN_BANNER)) argv.insert(argv.end(), {"-b", LOGIN_BANNER});
    argv.insert(argv.end(), {"-r", HOST_KEY, "-p", listen_port()});
    const char *window = nvram_safe_get("sshd_rw");
    if (sv_valid_range(window, 1, MAX_WINDOW))
        argv.insert(argv.end(), {"-W", window});
    else if (*window)
        vl_loginfo(LOG_FACILITY, "sshd_rw is no window size; dropbear's default is used");
    if (!nvram_matchi("sshd_passwd_auth", 1)) argv.push_back("-s");
    if (nvram_matchi("sshd_forwarding", 1)) argv.push_back("-a");
    log_eval_argv(argv);
}

void stop_sshd() {
    stop_process("dropbear", "ssh daemon");
    nvram_delstates(sshd_deps());
}
