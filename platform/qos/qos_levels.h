// The priority levels of the QoS class tree: what a service, a client or a
// small packet is given, and the class each one owns.
//
// Level L of the base tree is the class 1:L on every shaped device (tc reads
// the minor number as hexadecimal: "1:10" is minor 0x10; every class here is
// named and matched by that same text, so the reading does not matter). A
// client group of base G owns the classes 1:G+1 .. 1:G+5, one per level.
#pragma once

#include <optional>
#include <string_view>

struct QosLevel {
    int level;        // as written in the settings (svqos_svcs, client priorities)
    int sub;          // offset of its class in a client group (G + sub)
    int share;        // per cent of the line guaranteed to the base class
    int prio;         // HTB priority: lower is served first
    bool realtime;    // HFSC: gets a real-time curve (bounded delay)
    const char *name; // for log lines
};

// Ordered as the class filters are added (the order of the classification).
inline constexpr QosLevel QOS_LEVELS[] = {
    {100, 5, 10, 0, true, "Maximum"},
    {10, 1, 30, 1, true, "Premium"},
    {20, 2, 25, 2, false, "Express"},
    {30, 3, 25, 3, false, "Standard"},
    {40, 4, 10, 4, false, "Bulk"},
};
// Traffic no filter claims.
inline constexpr int QOS_DEFAULT_LEVEL = 30;
// A client group of base G owns the levels G+1 .. G+QOS_GROUP_SPAN (the
// largest sub above); its unclassified traffic has the level G + the sub of
// QOS_DEFAULT_LEVEL.
inline constexpr int QOS_GROUP_SPAN = 5;

// The level's row; null for a number that is no level.
const QosLevel *qos_level_of(int level);
// A level as a settings field: decimal digits naming one of QOS_LEVELS.
std::optional<int> qos_level(std::string_view text);
