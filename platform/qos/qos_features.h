// What the running kernel offers the QoS build, probed once per build (each
// build is one process): the firmware's kernel has IMQ, HFSC, the leaf
// disciplines and a u32 mark match; a stock kernel may lack any of them.
#pragma once

#include <string>
#include <vector>

// IMQ: the loader accepts a rule with the IMQ target and the device "imq0"
// exists (the IMQ module creates its devices when loaded).
bool qos_has_imq();

struct QosTcFeatures {
    bool hfsc = false;
    bool leaf = false;        // the leaf discipline asked for
    bool mark_match = false;  // u32 "match mark" tells marks apart
};

// Probes on queue device dev (its root qdisc is replaced by the probe; the
// build replaces it again). leaf_args: the leaf discipline's words.
// "match mark" is checked by reading the probe filter back: a kernel built
// without the mark match accepts the filter but drops the match, and the
// filter then takes every packet.
QosTcFeatures qos_probe_tc(const std::string &dev, const std::vector<std::string> &leaf_args);
