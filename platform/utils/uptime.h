// The system's uptime.
#pragma once

// Whole seconds since boot (sysinfo); 0 when the kernel does not say.
long system_uptime();
