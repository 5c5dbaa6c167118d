/*
 * Defines the constant table of known services and its length. The header's extern declarations
 * are needed here, since a const object at namespace scope is otherwise local to its file.
 */
#include "platform/utils/service_catalog.h"

// A single port is a range with equal ends, such as 22, 22 for ssh; the icmp, l7 and p2p rows
// carry 0, 0.
const KnownService KNOWN_SERVICES[] = {
    {"ftp", "tcp", 21, 21},        {"ssh", "tcp", 22, 22},          {"telnet", "tcp", 23, 23},
    {"smtp", "tcp", 25, 25},       {"dns", "both", 53, 53},         {"tftp", "udp", 69, 69},
    {"http", "tcp", 80, 80},       {"pop3", "tcp", 110, 110},       {"nntp", "tcp", 119, 119},
    {"ntp", "udp", 123, 123},      {"imap", "tcp", 143, 143},       {"snmp", "udp", 161, 161},
    {"https", "tcp", 443, 443},    {"smtps", "tcp", 465, 465},      {"imaps", "tcp", 993, 993},
    {"pop3s", "tcp", 995, 995},    {"pptp", "tcp", 1723, 1723},     {"rdp", "tcp", 3389, 3389},
    {"vnc", "tcp", 5900, 5900},    {"ping", "icmp", 0, 0},
    {"windows-telemetry", "l7", 0, 0}, {"ad-telemetry", "l7", 0, 0}, {"ubnt-telemetry", "l7", 0, 0},
    {"bittorrent", "p2p", 0, 0},   {"edonkey", "p2p", 0, 0},        {"gnutella", "p2p", 0, 0},
    {"ares", "p2p", 0, 0},         {"applejuice", "p2p", 0, 0},     {"directconnect", "p2p", 0, 0},
    {"kazaa", "p2p", 0, 0},        {"soulseek", "p2p", 0, 0},       {"winmx", "p2p", 0, 0},
    {"http-l7", "l7", 0, 0},       {"skype", "l7", 0, 0},           {"shoutcast", "l7", 0, 0},
};
// Computed from the array, so it follows when rows are added.
const size_t KNOWN_SERVICE_COUNT = sizeof KNOWN_SERVICES / sizeof KNOWN_SERVICES[0];
