// Upstream DNS servers and the resolver files written from them.
//
// The servers come from the settings, in this order: the user's static
// servers `wan_dns`, those learned from the WAN peers `wan_get_dns` and
// `wan_get_dns_1` (second PPPoE link), and, when `ipv6_enable` is "1", those
// learned by the IPv6 client `ipv6_get_dns`. Each is a blank-separated list;
// an entry that is no IPv4 or IPv6 address is skipped (and logged), and a
// server is listed once.
#pragma once

#include <string>
#include <vector>

// What get_dns_list returns.
enum DnsListFamily {
    DNS_LIST_IPV4 = 0,  // IPv4 servers only
    DNS_LIST_ALL = 1,   // IPv4 and IPv6 servers
    DNS_LIST_IPV6 = 2,  // IPv6 servers only
};

std::vector<std::string> get_dns_list(int family);

// Resolver files, replaced whole so that readers never see half a file.
constexpr const char *RESOLV_DNSMASQ = "/tmp/resolv.dnsmasq";  // the DNS server's upstream list
constexpr const char *RESOLV_CONF = "/tmp/resolv.conf";        // the system resolver

// Writes RESOLV_DNSMASQ and RESOLV_CONF with one "nameserver" line per server
// of get_dns_list(DNS_LIST_ALL); RESOLV_CONF names the local DNS server
// (127.0.0.1) first when `dnsmasq_enable` is "1". 0 when both were written.
int dns_to_resolv();
