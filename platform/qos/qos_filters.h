// Which packet goes into which class: the mark filters of the classes, the
// small-ACK priority, and the per-client service filters.
#pragma once

// The mark filter of a level's class on dev: the classification's
//   (filter add dev D protocol P parent 1: prio N u32 match mark V M flowid 1:L)
// with V and M from get_tcfmark. Where the kernel cannot do it, the nearest
// thing that works is used instead, logged once per build:
//   - a queue device fed before the packet filter (ifb, no IMQ) never sees a
//     mark: the class gets u32 header filters for what the settings put at
//     that level (service ports of `svqos_svcs`; for level 100 also ICMP and
//     the small TCP packets of `svqos_pkts`); a client group gets none there;
//   - a u32 without its mark match (it would take every packet): the mark is
//     steered into the class by a CLASSIFY rule of FILTER_OUT for that
//     device, added by qos_steer_marks.
void qos_class_filter(const char *dev, const char *proto, const char *prio, int level);
// Adds the CLASSIFY rules that stand in for mark filters (see above) at the
// end of FILTER_OUT, where the marks are final and before the small-packet
// rules, whose class must win as it does over tc filters.
void qos_steer_marks();
// Small TCP ACKs (IPv4, no options, under 64 bytes) leaving the shaped WAN
// device go to class 1:100 (a header filter; every kernel has it).
void init_ackprio(const char *wandev);

// One service filter of a client group: the service's traffic (ports,
// layer-7 or peer-to-peer protocol, as in the service chain) that is still
// unclassified gets the mark of level base + sub(level). The rules of a MAC
// or address client go into the group's chain "SVQOS_G<base>", made at its
// first filter of the build together with its jumps for what is still
// unclassified:
//   - MAC: from FILTER_IN for the source MAC address (IPv6 as well);
//   - address: from FILTER_IN and FILTER_OUT for the source and for the
//     destination address (IPv4 only).
// A device's rules go into its own chain (IPv6 as well).
// A value that fails its check is refused with a log line.
void add_client_mac_srvfilter(const char *name, const char *proto, const char *port, int level, int base,
                              const char *mac);
void add_client_ip_srvfilter(const char *name, const char *proto, const char *port, int level, int base,
                             const char *addr);
void add_client_dev_srvfilter(const char *name, const char *proto, const char *port, int level, int base,
                              const char *chain);
