// Small main routines for scripts.
//
// Functions of the service table rows (start_NAME, stop_NAME, restart_NAME,
// NAME_main) that this subsystem provides.
#pragma once

void start_check_sierradirectip();
void start_check_sierrappp();
int get_nfmark_main(int argc, char **argv);
int get_wanface_main(int argc, char **argv);
int get_wanip_main(int argc, char **argv);
int getipmask_main(int argc, char **argv);
int getmask_main(int argc, char **argv);
int gpio_main(int argc, char **argv);
int ipfmt_main(int argc, char **argv);
