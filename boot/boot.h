// The system's own rows: board bring-up, settings maintenance, accounts and
// remote shells, kernel modules and tuning, the small system daemons.
//
// Functions of the service table rows (start_NAME, stop_NAME, restart_NAME,
// NAME_main, and NAME_deps / NAME_proc of the dependency-checked ones) that
// this subsystem provides.
#pragma once

#include <string>

void start_conntrack();
void stop_conntrack();
void start_cron();
void stop_cron();
void start_defaults();
void start_detectdrivers();
void start_devinit();
void start_drivers();
void stop_drivers();
void start_drivers_net();
void start_hostname();
void start_httpd();
void stop_httpd();
void start_hwmon();
void stop_hwmon();
void start_jffs2();
void stop_jffs2();
void start_loadfwmodules();
void start_mkfiles();
// start_mkfiles with more accounts: more_accounts (whole "/etc/passwd" lines,
// checked by the caller) are written after the system's own in the same
// rewrite, under the accounts lock (platform/utils/account_lock.h).
void start_mkfiles_with(const std::string &more_accounts);
const char *notifier_deps();
const char *notifier_proc();
void start_notifier();
void stop_notifier();
void stop_ntpc();
void start_nvram();
void start_post_sysinit();
void start_process_monitor();
void stop_process_monitor();
void start_resetbutton();
void stop_resetbutton();
void start_restore_defaults();
int setpasswd_main(int argc, char **argv);
int setuserpasswd_main(int argc, char **argv);
const char *sshd_deps();
const char *sshd_proc();
void start_sshd();
void stop_sshd();
void start_sysctl_cleanup();
void start_sysctl_config();
void start_sysinit();
const char *syslog_deps();
const char *syslog_proc();
void start_syslog();
void stop_syslog();
const char *telnetd_deps();
const char *telnetd_proc();
void start_telnetd();
void stop_telnetd();
const char *ttraff_deps();
const char *ttraff_proc();
void start_ttraff();
void stop_ttraff();
const char *vpn_modules_deps();
void start_vpn_modules();
void stop_vpn_modules();
void start_watchdog();
void stop_watchdog();

// Called by the boot sequence, provided by the kernel modules and tuning code:
// network tunables at boot (preinit script, connection tracking, congestion
// control), and the trial of network drivers for the PCI and USB hardware
// found (1 when drivers for it are known now, else 0).
void tune_network();
int detect_pci_drivers();
int detect_usb_drivers();
