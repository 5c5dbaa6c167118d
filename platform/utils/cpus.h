// Processors this process may run on.
#pragma once

// Number of processors in the calling process's CPU affinity set (on the
// router all online processors); at least 1.
int online_cpus();
