// Clocks for the timing lines of long builds (debug output and benchmarks).
#pragma once

double now_ms();           // monotonic wall clock
double cpu_ms();           // processor time of this process
double user_cpu_ms();      // the part of it spent in user space (not in system calls)
double children_cpu_ms();  // processor time of the children waited for so far
