// The queue devices of ingress shaping and what feeds them.
//
// On the firmware's kernel the IMQ module provides the devices "imq0",
// "imq1", ... and the mangle target `-j IMQ --todev N` hands packets to
// "imq<N>" after the mangle table has marked them. A stock kernel has no IMQ;
// its standard replacement is an ifb device fed by an ingress qdisc on the
// interface the packets arrive on, with a mirred redirect. This is the one
// place that maps the one onto the other: the ifb devices are called
// "imq0", "imq1" (so everything else finds them by those names), and each
// IMQ rule becomes a redirect on the interfaces it would match.
#pragma once

#include <string>

// Which arriving packets an IMQ rule takes.
enum class FeedFrom {
    Any,         // every packet (no interface match)
    Iface,       // "-i IF"
    NotIface,    // "! -i IF" (FORWARD also "! -o IF")
    BridgePort,  // "-m physdev --physdev-in IF"
};

// Makes sure the queue device exists: with IMQ it is the module's own; else
// an ifb device of that name is created (logged once per build).
void qos_prepare_queue_device(const char *name);

// The rule (chain, from/iface, "-j IMQ --todev N"), removed first so that a
// rebuild never adds a second copy; IPv6 as well when `ipv6_enable` is 1.
// Without IMQ, the interfaces it matches get the redirect to "imq<N>" once
// each (the first queue device an interface is given keeps it):
//   Iface, BridgePort: IF itself;
//   NotIface: every interface but IF, "lo", the queue devices and bridge
//     ports (their packets reach their bridge); "! -o IF" cannot be told
//     before routing and is not kept;
//   Any: every interface but "lo", the queue devices and bridges (their
//     packets arrive through their ports).
void qos_feed(const char *chain, FeedFrom from, const std::string &iface, int todev);

// Removes the ingress feeds an earlier build recorded (part of replacing or
// removing the trees).
void qos_remove_feeds();
// Records the interfaces fed in this build ("/tmp/.qos_feeds", one name a line).
void qos_record_feeds();
