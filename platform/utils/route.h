// IPv4 routes of the main table through rtnetlink.
#pragma once

// Adds the route to dst/netmask on ifname (null: any interface) through gw
// with that metric (0: none). dst and netmask null mean the default route;
// gw null or "0.0.0.0" a route without gateway (link scope). 0 on success.
int route_add(const char *ifname, int metric, const char *dst, const char *gw, const char *netmask);
// Deletes one matching route; null or "0.0.0.0" gw and metric 0 match any.
// Non-zero when nothing (more) could be deleted, so callers can loop on it.
int route_del(const char *ifname, int metric, const char *dst, const char *gw, const char *netmask);
