// The well-known services the web interface offers by name (access
// restrictions, QoS service classes): name, protocol and port range.
#pragma once

#include <cstddef>

struct KnownService {
    const char *name;
    const char *proto;  // "tcp", "udp", "both", "icmp", "l7", "p2p"
    int first, last;    // port range; 0, 0 when the protocol has no ports
};

extern const KnownService KNOWN_SERVICES[];
extern const size_t KNOWN_SERVICE_COUNT;
