/*
 * Generates small functions that each return a constant text: a settings list for the dispatcher's
 * change check, or the process name it looks for. The process name can differ from the row's, as
 * with sshd and dropbear; vpn_modules has no process name here.
 */
#include "core/service_deps.h"

// Keys are separated by single blanks: the lists are compared as they stand.
#define ROW_TEXT(fn, text) \
    const char *fn() { return text; }

// Adjacent literals join into one string, so each continued piece ends in a blank; without it
// proftpd_anon_subdir and proftpd_authserverport would become one key.
ROW_TEXT(ftpsrv_deps,
         "proftpd_acctserverport proftpd_authserverip proftpd_enable proftpd_anon_subdir "
         "proftpd_authserverport proftpd_anon proftpd_port proftpd_anon_dir proftpd_rad "
         "proftpd_wan proftpd_sharedkey samba3_users samba3_shares")
ROW_TEXT(ftpsrv_proc, "proftpd")
ROW_TEXT(notifier_deps, "warn_enabled")
ROW_TEXT(notifier_proc, "notifier")
ROW_TEXT(snmp_deps,
         "snmpd_enable snmpd_syslocation snmpd_syscontact snmpd_sysname snmpd_rocommunity "
         "snmpd_rwcommunity")
ROW_TEXT(snmp_proc, "snmpd")
ROW_TEXT(sshd_deps,
         "sshd_enable http_username http_passwd sshd_ed25519_host_key sshd_authorized_keys "
         "sshd_port sshd_rw sshd_passwd_auth sshd_forwarding")
ROW_TEXT(sshd_proc, "dropbear")
ROW_TEXT(syslog_deps, "syslogd_enable syslogd_rem_ip klogd_enable")
ROW_TEXT(syslog_proc, "syslogd")
ROW_TEXT(telnetd_deps, "telnetd_enable http_username http_passwd")
ROW_TEXT(telnetd_proc, "telnetd")
ROW_TEXT(ttraff_deps, "ttraff_enable ttraff_iface wan_proto")
ROW_TEXT(ttraff_proc, "ttraff")
ROW_TEXT(vncrepeater_deps, "vncr_enable")
ROW_TEXT(vncrepeater_proc, "repeater")
ROW_TEXT(vpn_modules_deps, "pptp_pass")
ROW_TEXT(wol_deps, "wol_enable")
ROW_TEXT(wol_proc, "wol")
