// Hotspot portals.
//
// Functions of the service table rows (start_NAME, stop_NAME, restart_NAME,
// NAME_main) that this subsystem provides.
#pragma once

void start_chilli();
void stop_chilli();
void restart_chilli();
void start_splashd();
void stop_splashd();
void start_wifidog();
void stop_wifidog();
