// Auxiliary single-daemon services.
//
// Functions of the service table rows (start_NAME, stop_NAME, restart_NAME,
// NAME_main) that this subsystem provides.
#pragma once

void start_iptqueue();
void stop_iptqueue();
void start_nstxd();
void stop_nstxd();
void start_snmp();
void stop_snmp();
void start_upnp();
void stop_upnp();
void start_vncrepeater();
void stop_vncrepeater();
void start_wland();
void stop_wland();
void start_wol();
void stop_wol();
