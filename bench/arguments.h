// The command lines of the benchmark's helper programs: whole numbers, each
// in its range.
#pragma once

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstddef>

struct ArgumentRange {
  const char* name;
  long min;
  long max;
};

// Reads argv[1..N] into values. False, after a line on stderr, when there are
// not N arguments or one is not a whole number in its range.
template <size_t N>
bool ParseArguments(int argc, char** argv, const char* program, const ArgumentRange (&ranges)[N],
                    long (&values)[N]) {
  if (argc != static_cast<int>(N) + 1) {
    fprintf(stderr, "usage: %s", program);
    for (const ArgumentRange& range : ranges) fprintf(stderr, " %s", range.name);
    fprintf(stderr, "\n");
    return false;
  }
  for (size_t i = 0; i < N; ++i) {
    char* end = nullptr;
    values[i] = strtol(argv[i + 1], &end, 10);
    if (end == argv[i + 1] || *end != '\0' || values[i] < ranges[i].min ||
        values[i] > ranges[i].max) {
      if (ranges[i].max == LONG_MAX)
        fprintf(stderr, "%s: %s must be at least %ld\n", program, ranges[i].name, ranges[i].min);
      else
        fprintf(stderr, "%s: %s must be %ld..%ld\n", program, ranges[i].name, ranges[i].min,
                ranges[i].max);
      return false;
    }
  }
  return true;
}
