// Wireless: configuration driver, per-radio set-up, access points and stations,
// site survey, radio supervision.
//
// Functions of the service table rows (start_NAME, stop_NAME, restart_NAME,
// NAME_main) that this subsystem provides.
#pragma once

int beep_main(int argc, char **argv);
void start_checkhostapd();
void start_configurewifi();
void start_deconfigurewifi();
int ledtracking_main(int argc, char **argv);
int mesh_params_main(int argc, char **argv);
void start_radio_off();
void stop_radio_off();
void start_radio_off_0();
void stop_radio_off_0();
void start_radio_off_1();
void stop_radio_off_1();
void start_radio_off_2();
void stop_radio_off_2();
void start_radio_on();
void stop_radio_on();
void start_radio_on_0();
void stop_radio_on_0();
void start_radio_on_1();
void stop_radio_on_1();
void start_radio_on_2();
void stop_radio_on_2();
void start_radio_timer();
void stop_radio_timer();
void start_restarthostapd();
void start_restarthostapd_ifneeded();
void start_ses_led_control();
int site_survey_main(int argc, char **argv);
int supplicant_main(int argc, char **argv);
int vhtcaps_main(int argc, char **argv);
void start_vifs();
void stop_vifs();
void start_wifi_drivers();
