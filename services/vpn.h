// VPN and access servers: OpenVPN server and client, PPTP and PPPoE servers, RADIUS.
//
// Functions of the service table rows (start_NAME, stop_NAME, restart_NAME,
// NAME_main) that this subsystem provides.
#pragma once

int addpppoeconnected_main(int argc, char **argv);
int addpppoetime_main(int argc, char **argv);
int delpppoeconnected_main(int argc, char **argv);
void start_freeradius();
void stop_freeradius();
void restart_freeradius();
void start_gen_radius_cert();
void stop_gen_radius_cert();
void start_openvpn();
void stop_openvpn();
void start_openvpnserver();
void stop_openvpnserver();
void start_openvpnserversys();
void stop_openvpnserversys();
void start_openvpnserverwan();
void stop_openvpnserverwan();
void stop_openvpn_wandone();
void start_pppoerelay();
void stop_pppoerelay();
void start_pppoeserver();
void stop_pppoeserver();
void start_pptpd();
void stop_pptpd();
int pptpd_main(int argc, char **argv);
