// Packet marks of the QoS classification, as text for iptables ("--set-mark",
// "--mark" take "VALUE/MASK") and for tc's u32 mark match (value and mask).
//
// The 32-bit mark is shared; each user owns one field and sets only its bits:
//
//   bits  0-7   not used here (policy routing marks 1)
//   bits  8-19  QoS level 0-4095; 0 is traffic not classified yet
//   bit   20    the firewall's WAN priority mark 0x100000
//   bits 24-27  FORWARD service marks 1-15 (loopback traffic)
//   bits 28-31  HOTSPOT service marks 1-15
#pragma once

#include <string>

inline constexpr int QOS_LEVEL_MAX = 4095;

// "0xVALUE/0xMASK" of a level (0 to QOS_LEVEL_MAX); "" for any other number.
std::string qos_nfmark(int level);
// The u32 mark match of a level: which 1 gives the value, 2 the mask
// ("0x..."); "" for a level out of range or another `which`.
std::string get_tcfmark(int level, int which);
// The mark of a service field ("FORWARD", "HOTSPOT" or "QOS", as written)
// with number n, "0xVALUE/0xMASK"; "" for another name or a number that
// does not fit the field.
std::string get_NFServiceMark(const char *service, long n);
