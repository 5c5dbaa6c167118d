// Dependency lists and process names of the dependency-checked rows.
//
// NAME_deps lists the settings whose values decide whether a start is needed;
// NAME_proc names the process the running service shows. The stop functions
// of these services clear the record of the same list (nvram_delstates), so
// the next start always runs.
#pragma once

const char *ftpsrv_deps();
const char *ftpsrv_proc();
const char *notifier_deps();
const char *notifier_proc();
const char *snmp_deps();
const char *snmp_proc();
const char *sshd_deps();
const char *sshd_proc();
const char *syslog_deps();
const char *syslog_proc();
const char *telnetd_deps();
const char *telnetd_proc();
const char *ttraff_deps();
const char *ttraff_proc();
const char *vncrepeater_deps();
const char *vncrepeater_proc();
const char *vpn_modules_deps();
const char *wol_deps();
const char *wol_proc();
