// Storage hotplug and file sharing.
//
// Functions of the service table rows (start_NAME, stop_NAME, restart_NAME,
// NAME_main, and NAME_deps / NAME_proc of the dependency-checked ones) that
// this subsystem provides.
#pragma once

const char *ftpsrv_deps();
const char *ftpsrv_proc();
void start_ftpsrv();
void stop_ftpsrv();
void restart_ftpsrv();
void start_hotplug_block();
void start_hotplug_usb();
void stop_hotplug_usb();
void start_samba3();
void stop_samba3();
void restart_samba3();
