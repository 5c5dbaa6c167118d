// The traffic shaping library (libqos): the class trees of the QoS rows.
//
// Rates are kbit/s. A build (one start or stop of the QoS row) queues its tc
// commands and mangle rules here and `qos_build_finish` loads them: the tc
// commands through one `tc -force -batch`, in the order they were made.
// See platform/qos/README.md for the trees, the marks and what replaces a
// feature the running kernel lacks.
#pragma once

#include "platform/qos/qos_filters.h"
#include "platform/qos/qos_ingress.h"
#include "platform/qos/qos_marks.h"

// The MTU the trees are sized for: `wan_mtu` when it is a number from 576
// to 9000, else 1500.
int get_mtu_val();

// Builds the root qdiscs and class trees, replacing what was there: type
// "htb" or "hfsc"; up and down the line rates; wandev the WAN interface
// ("xx" or "" for none); imq0 the queue device of what arrives from the WAN;
// aqd the leaf discipline ("sfq", "codel", "fq_codel", "pie", "cake",
// "fq_codel_fast"); imq1 the queue device of what arrives from the LAN, or
// null / "" when the WAN is shaped.
//   WAN shaped (no imq1): wandev gets `up`, imq0 gets `down`.
//   LAN shaped: imq0 gets `down`, imq1 gets `up`; wandev keeps its qdisc.
// Each tree: root 1:, inner class 1:1 at the line rate, and the classes of
// the levels (qos_levels.h), each with a leaf qdisc. 0 when built; -1 (and a
// log line, nothing changed) for a rate outside 1 to 10000000 kbit/s or a
// device name that is not one.
int init_qos(const char *type, int up, int down, const char *wandev, int mtu, const char *imq0, const char *aqd,
             const char *imq1);
// Removes the trees and the ingress feeds of the queue devices ("xx", ""
// and absent interfaces are passed over).
void deinit_qos(const char *wandev, const char *imq0, const char *imq1);

// The class group of one client on every shaped device: class 1:<base> and
// one class 1:<base + sub> per level with its leaf, and the filters that send
// the marks of levels base+1 .. base+5 there.
//   up, down: the client's limits towards and from the WAN (0: the line's);
//   lan: its limit on imq1 when the LAN side is shaped (0: the same as up);
//   level: the level whose priority the client's unclassified traffic (class
//   base+3) gets, 0 for Standard.
// 0 when built; -1 (logged) without a tree or for values out of range.
int add_client_classes(int base, int up, int down, int lan, int level);

// Ends the build: loads the queued mangle rules, runs the tc batch, records
// where the queue devices are fed. The number of tc commands refused.
int qos_build_finish();
