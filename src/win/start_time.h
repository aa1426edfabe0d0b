// Creation times as the table module gives them (table_walk.cc) and compares
// them (conditional_signal.cc).
#pragma once

#include <windows.h>

#include <cstdint>

namespace torv {

// FILETIME's count of 100-nanosecond intervals at 1970-01-01 00:00 UTC.
constexpr int64_t kUnixEpochFileTime = 116444736000000000;

// A creation time (a FILETIME count) as milliseconds since the Unix epoch,
// rounded down to a whole millisecond as on Linux, so that two computations
// from one creation time are equal. 0 stays 0: the idle process has none.
inline double StartTimeMs(int64_t fileTime) {
  if (fileTime == 0) return 0;
  const int64_t sinceEpoch = fileTime - kUnixEpochFileTime;
  int64_t ms = sinceEpoch / 10000;
  if (sinceEpoch % 10000 < 0) --ms;
  return static_cast<double>(ms);
}

inline double StartTimeMs(const FILETIME& time) {
  return StartTimeMs(static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                                          time.dwLowDateTime));
}

}  // namespace torv
