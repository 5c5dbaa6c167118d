// The wireless platform layer: everything the wireless services ask of the
// radios. One header per purpose; this one gathers them.
//
//   radios.h        inventory (count, PHY, driver family) and capability tests
//   channels.h      channel numbers, channel lists with wide-channel places,
//                   automatic channel choice, the configured channel's offset
//   capabilities.h  HT and VHT capability texts for hostapd
//   antennas.h      antenna masks
//   regulatory.h    country codes, regulatory changes
//   stations.h      associated peers, signal and noise
//   phy_interfaces.h  the network interfaces of a PHY
//   eap_types.h     EAP lines of a RADIUS-backed access point
//   sysfs_value.h   one number from a formatted sysfs path
//   radio_switch.h  radios off and on (rfkill, else their interfaces down)
//
// The broadcast address of an address and mask is get_broadcast in
// platform/utils/ipv4.h; getBridge, getMTU, getTXQ, get_hwaddr, set_hwaddr,
// led_control and the bridge calls are in platform/utils as well.
#pragma once

#include "platform/wireless/antennas.h"
#include "platform/wireless/capabilities.h"
#include "platform/wireless/channels.h"
#include "platform/wireless/eap_types.h"
#include "platform/wireless/phy_interfaces.h"
#include "platform/wireless/radio_switch.h"
#include "platform/wireless/radios.h"
#include "platform/wireless/regulatory.h"
#include "platform/wireless/stations.h"
#include "platform/wireless/sysfs_value.h"
