/*
 * Tests for raw-socket access by opening such a socket and closing it again.
 */
#include "platform/utils/netprobe.h"

#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

bool raw_inet_socket_available() {
    int sock = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    if (sock < 0)
        return false;
    close(sock);
    return true;
}
