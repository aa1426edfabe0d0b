// The floor in a process of its own: `floor CALLS` walks /proc CALLS times and
// prints one line per call: wall-clock nanoseconds, CPU nanoseconds of the
// thread, processes read, sum of the parent pids.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "floor_walk.h"

static uint64_t NowNs(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

int main(int argc, char** argv) {
  const long calls = argc > 1 ? strtol(argv[1], nullptr, 10) : 1;
  for (long i = 0; i < calls; ++i) {
    const uint64_t start = NowNs(CLOCK_MONOTONIC);
    const uint64_t cpuStart = NowNs(CLOCK_THREAD_CPUTIME_ID);
    const FloorResult r = FloorWalk();
    const uint64_t cpu = NowNs(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
    const uint64_t elapsed = NowNs(CLOCK_MONOTONIC) - start;
    printf("%llu %llu %zu %llu\n", static_cast<unsigned long long>(elapsed),
           static_cast<unsigned long long>(cpu), r.processes,
           static_cast<unsigned long long>(r.parentSum));
  }
  return 0;
}
