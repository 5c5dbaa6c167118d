// Mobile-broadband pieces used by the WAN teardown.
#pragma once

namespace wan {

// Hangs up a direct-IP modem's data session (`3gcontrol` is its control port).
void hangup_direct_ip();
// stop_wan's modem step: direct-IP hang-up, or the MBIM stop script.
void stop_modem_data_mode();

}  // namespace wan
