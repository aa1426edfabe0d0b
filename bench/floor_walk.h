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

// The floor of the table with every field: for each process the files that
// table reads (stat, status, the exe link, the whole cmdline) and each
// distinct owner's name once; `parentSum` then sums the bytes read.
FloorResult FloorFieldsWalk();
