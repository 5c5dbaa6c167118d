// Dial on demand: the PPP daemon makes its interface at once with placeholder
// addresses, and the WAN is completed on those.
#pragma once

#include <string>

namespace wan {

// Brings ifname up: up to 6 attempts, one second apart.
void bring_up_demand_interface(const char *ifname);
// One of ifname's addresses by `read` (local or peer): up to 4 attempts, each
// failed one but the last reported with perror and followed by one second
// of sleep; "0.0.0.0" when none was read.
std::string read_demand_address(const char *ifname, std::string (*read)(const char *));
// The demand-dial completion of start_wan on "ppp0"; when `action_service`
// is action_name, the link is made to dial now.
void demand_dial_completion(const char *action_name);

}  // namespace wan
