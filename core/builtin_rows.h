// Rows that belong to no subsystem: the crash-handler test and the rows that do
// nothing on this build.
//
// Functions of the service table rows (start_NAME, stop_NAME, restart_NAME,
// NAME_main) that this subsystem provides.
#pragma once

void start_crashtest();
void start_devinit_arch();
void start_hostapdwan();
void start_overclocking();
void start_wlconf();
void stop_wlconf();
