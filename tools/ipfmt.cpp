// ipfmt: the broadcast, network, netmask or ADDRESS/BITS form of an address
// and netmask (or of one ADDRESS/BITS text), for shell scripts.
#include <arpa/inet.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/utils/inet_cidr.h"
#include "tools/tools.h"

namespace {

constexpr const char USAGE[] =
    "ipfmt <print option> <addr> <netmask>\n"
    "ipfmt <print option> <addr/cidr>\n"
    "\n"
    "print options:\n"
    "        b  : broadcast\n"
    "        n  : network\n"
    "        c  : cidr\n"
    "        N  : netmask\n"
    "\n";
static_assert(sizeof USAGE <= 172, "the usage text fits the firmware's buffer");

struct Network {
    in_addr addr;
    in_addr netmask;
};

std::string dotted(in_addr a) {
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// What each option letter prints.
struct PrintOption {
    char letter;
    std::string (*print)(const Network &n);
};
constexpr PrintOption PRINT_OPTIONS[] = {
    {'b', [](const Network &n) { return dotted(inet_bcastaddr_of(inet_netaddr_of(n.addr, n.netmask), n.netmask)); }},
    {'n', [](const Network &n) { return dotted(inet_netaddr_of(n.addr, n.netmask)); }},
    {'N', [](const Network &n) { return dotted(n.netmask); }},
    {'c', [](const Network &n) { return inet_addr_to_cidr(n.addr, n.netmask); }},
};

// The network from the arguments after the option; nullopt after writing why
// not.
std::optional<Network> parse_network(int argc, char **argv) {
    Network n{};
    if (argc == 3) {
        if (inet_cidr_to_addr(argv[2], &n.addr, &n.netmask) == -22) {
            fputs("invalid cidr string\n", stderr);
            return std::nullopt;
        }
        return n;
    }
    if (!inet_aton(argv[2], &n.addr)) {
        fputs("invalid address\n", stderr);
        return std::nullopt;
    }
    // A netmask with gaps has no prefix length and no network.
    if (!inet_aton(argv[3], &n.netmask) || !inet_netmask_contiguous(n.netmask)) {
        fputs("invalid netmask\n", stderr);
        return std::nullopt;
    }
    return n;
}

}  // namespace

int ipfmt_main(int argc, char **argv) {
    if (argc < 3) {
        printf("%s\n", USAGE);
        return 0;
    }
    std::optional<Network> n = parse_network(argc, argv);
    if (!n) return 1;
    for (const PrintOption &o : PRINT_OPTIONS)
        if (argv[1][0] == o.letter) {
            printf("%s\n", o.print(*n).c_str());
            return 0;
        }
    fprintf(stderr, "invalid option\n%s", USAGE);
    return 1;
}
