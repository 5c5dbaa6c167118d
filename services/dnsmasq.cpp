// The DNS forwarder and DHCP server: rows dnsmasq, restart_dns and
// dns_clear_resolv. The configuration is written whole on every start and
// the daemon is restarted to apply it.
#include <string>

#include "core/daemon_control.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/defaultconfig.h"
#include "platform/utils/dns_list.h"
#include "platform/utils/exec.h"
#include "platform/utils/fileops.h"
#include "platform/utils/files.h"
#include "platform/utils/jffs.h"
#include "platform/utils/timezone.h"
#include "services/dns.h"
#include "services/dnsmasq_conf.h"

namespace {

// Leases go to flash when it is mounted, asked for, and writable.
bool use_jffs_leases() {
    return jffs_mounted() && nvram_match("dhcpd_usejffs", "1") && can_append(DNSMASQ_JFFS_LEASES);
}

}  // namespace

void start_dnsmasq() {
    bool enabled = nvram_match("dnsmasq_enable", "1");
    if (nvram_match("lan_proto", "dhcp") && nvram_match("dnsmasq_enable", "0")) {
        nvram_set("dnsmasq_enable", "1");
        nvram_async_commit();
        enabled = true;
    }
    if (!enabled) {
        stop_dnsmasq();
        return;
    }
    DnsmasqRun run;
    run.leases_changed = nvram_state_change("static_leases") != 0;
    update_timezone();
    run.jffs_leases = use_jffs_leases();

    if (write_file_or_log("dnsmasq", "not started", DNSMASQ_CONF, build_dnsmasq_conf(run)) != 0) return;
    dns_to_resolv();
    set_file_mode(DNSMASQ_LEASE_SCRIPT, 0700);
    std::string conf = getdefaultconfig("dnsmasq", "dnsmasq.conf");
    log_eval_va("dnsmasq", "-u", "root", "-g", "root", "-C", conf);
}

void stop_dnsmasq() {
    if (stop_process("dnsmasq", "daemon") != STOP_NOT_RUNNING) remove_file(RESOLV_DNSMASQ);
}

void restart_dnsmasq() {
    stop_dnsmasq();
    start_dnsmasq();
}

int restart_dns_main(int, char **) {
    restart_dnsmasq();
    return 0;
}

void start_dns_clear_resolv() {
    stop_process("dnsmasq", "daemon");
    write_file_or_log("dnsmasq", "resolver file not cleared", RESOLV_CONF, " ");
}

void stop_dns_clear_resolv() {}
