// Auxiliary single-daemon services.
//
// Functions of the service table rows (start_NAME, stop_NAME, restart_NAME,
// NAME_main, and NAME_deps / NAME_proc of the dependency-checked ones) that
// this subsystem provides.
#pragma once

void start_iptqueue();
void stop_iptqueue();
void start_nstxd();
void stop_nstxd();
const char *snmp_deps();
const char *snmp_proc();
void start_snmp();
void stop_snmp();
void start_upnp();
void stop_upnp();
const char *vncrepeater_deps();
const char *vncrepeater_proc();
void start_vncrepeater();
void stop_vncrepeater();
void start_wland();
void stop_wland();
const char *wol_deps();
const char *wol_proc();
void start_wol();
void stop_wol();
