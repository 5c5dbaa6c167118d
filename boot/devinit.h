// Pieces of the first boot step (devinit) that are decisions, not effects.
#pragma once

#include <string_view>

// The queue discipline module to load and the name written to
// "core/default_qdisc", chosen by `svqos_aqd`; unknown values get sfq.
struct QdiscChoice {
    const char *module;
    const char *qdisc;
};
QdiscChoice default_qdisc_for(std::string_view aqd);
