#pragma once
// The process's CPU time, which the frame benchmarks divide by wall time to give a share of a core.

#include <time.h>

namespace halvoro::bench {

inline double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace halvoro::bench
