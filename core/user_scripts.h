// The user's own shell scripts, run at fixed moments (boot, shutdown, WAN up,
// firewall, USB events).
//
// Two sources: files in the script folders, picked by name suffix (".startup",
// ".wanup", ...) or by classic S/K numbering ("S**", "K**"), and script texts
// kept in settings (rc_startup, rc_shutdown, rc_usb, rc_firewall, rc_custom),
// written to "/tmp/.<key>" before they run.
#pragma once

// Runs the matching scripts of one folder, one after another, in byte order of
// their names. pattern "S**" / "K**": names S or K followed by exactly two
// characters of "S1234567890" / "K1234567890", owner-executable only; any
// other pattern is a name suffix.
void run_user_scripts(const char *dir, const char *pattern);
// The same over every script folder, in their fixed order.
void run_user_scripts_all(const char *pattern);
// Writes the script held in setting `key` to "/tmp/.<key>" (mode 0700);
// an empty setting leaves an earlier file in place.
void write_rc_script(const char *key);
// The firewall hook, run after each firewall and each QoS build: the
// ".firewall" scripts, then the `rc_firewall` script through the shell with
// PATH set to "/sbin:/bin:/usr/sbin:/usr/bin".
void run_firewall_scripts();

// Rows of the service table.
void start_modules();  // the ".startup" scripts
void stop_modules();
void start_modules_wait();  // end of boot: rcS files, ".startup", rc_custom, rc_startup
void start_run_rc_startup();
void stop_run_rc_startup();
void start_run_rc_shutdown();
void stop_run_rc_shutdown();
void start_run_rc_usb();
void stop_run_rc_usb();
void start_wanup();  // the ".wanup" scripts
