// The floor of a process-table snapshot on Linux: what the kernel charges for
// listing /proc and reading every PID/stat once. Nothing is kept but a count.
#pragma once

#include <cstddef>
#include <cstdint>

struct FloorResult {
  size_t processes;  // stat files read and parsed
  uint64_t parentSum;  // sum of the parent pids, so no read can be left out
};

FloorResult FloorWalk();
