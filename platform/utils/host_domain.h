// The system's host and domain names from the settings.
#pragma once

// Host name: `wan_hostname`, else `router_name`; domain name: `wan_domain`,
// else the domain the WAN's DHCP server gave (`wan_get_domain`). A value that
// is no valid host or domain name is not applied (and logged). The kernel may
// refuse (no privilege); that is not reported.
void set_host_domain_name();
