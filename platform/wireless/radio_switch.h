// Switching radios off and on.
//
// A radio whose PHY has a switch in the kernel's rfkill class
// ("/sys/class/rfkill/rfkill<k>" of type "wlan" named "phy<i>") is switched by
// its soft block ("soft": 1 off, 0 on): the driver stops transmitting and the
// interfaces keep their set-up. A radio without one (no wireless stack, a
// driver without rfkill) has its network interfaces taken down instead and
// brought up again; the substitution is logged (facility "wireless").
#pragma once

// Radio n, or every radio for n == -1. 0 when every radio asked for was
// switched, -1 otherwise (no such radio, a switch that refused).
int radio_off(int n);
int radio_on(int n);
