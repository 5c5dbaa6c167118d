// Whether this process may use the network stack the way interface set-up
// needs (the LAN start gives up silently when it cannot).
#pragma once

// True when a raw IPv4 socket (protocol 255) can be opened.
bool raw_inet_socket_available();
