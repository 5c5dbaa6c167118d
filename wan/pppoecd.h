// The stand-alone PPPoE client.
#pragma once

namespace wan {

// Starts pppoecd for connection n (0 or 1; keys of connection 1 end in "_1").
void start_pppoecd(int n);

}  // namespace wan
