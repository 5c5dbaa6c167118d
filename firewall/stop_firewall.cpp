// stop_firewall: empties the tables; built-in chains keep their policies.
#include "firewall/builders.h"
#include "firewall/firewall.h"
#include "platform/nvram/nvram.h"
#include "platform/utils/exec.h"
#include "platform/utils/wanface.h"
#include "qos/qos.h"

// Under the firewall lock, stops QoS, flushes the raw, filter, nat and mangle tables, unloads
// match modules and removes the WAN's forwarding aliases. The wrtbwmon setup waits until the lock
// is released.
void stop_firewall() {
    firewall_lock();
    stop_qos();
    eval_va("iptables", "-t", "raw", "-F");
    if (nvram_invmatch("sfe", "0"))
        stop_sfe();
    eval_va("iptables", "-F");
    eval_va("iptables", "-t", "nat", "-F");
    eval_va("iptables", "-t", "mangle", "-F");
    // Comes after the flushes because the kernel refuses to unload a module that a loaded rule
    // still uses.
    rmmod("ipt_webstr ipt_layer7 xt_layer7 ipt_ipp2p xt_ipp2p");
    if (nvram_invmatch("apd_enable", "0"))
        rmmod("ipt_mark xt_mark ipt_mac xt_mac");
    remove_forward_ip_aliases(safe_get_wan_face());
    start_sfe();
    firewall_unlock();
    eval_va("wrtbwmon", "setup", "/tmp/bw.db");
}
