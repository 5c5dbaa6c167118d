// Routing daemons: mesh routing and the routing suite.
//
// Functions of the service table rows (start_NAME, stop_NAME, restart_NAME,
// NAME_main) that this subsystem provides.
#pragma once

void start_olsrd();
void stop_olsrd();
void start_quagga_writememory();
void start_zebra();
void stop_zebra();
