// Storage hotplug and file sharing.
//
// Functions of the service table rows (start_NAME, stop_NAME, restart_NAME,
// NAME_main) that this subsystem provides.
#pragma once

void start_ftpsrv();
void stop_ftpsrv();
void restart_ftpsrv();
void start_hotplug_block();
void start_hotplug_usb();
void stop_hotplug_usb();
void start_samba3();
void stop_samba3();
void restart_samba3();
