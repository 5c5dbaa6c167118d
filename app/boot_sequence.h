// The boot and shutdown order: the rows init_start, init_stop and init_restart.
// They call every subsystem in a fixed order, so they sit on top beside the
// service table.
#pragma once

void start_init_start();
void start_init_stop();
void start_init_restart();
