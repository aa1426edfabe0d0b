// The floor in a process of its own: `floor CALLS` walks /proc CALLS times and
// prints one line per call: nanoseconds, processes read.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "floor_walk.h"

static uint64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

int main(int argc, char** argv) {
  const long calls = argc > 1 ? strtol(argv[1], nullptr, 10) : 1;
  for (long i = 0; i < calls; ++i) {
    const uint64_t start = NowNs();
    const FloorResult r = FloorWalk();
    const uint64_t elapsed = NowNs() - start;
    printf("%llu %zu %llu\n", static_cast<unsigned long long>(elapsed), r.processes,
           static_cast<unsigned long long>(r.parentSum));
  }
  return 0;
}
