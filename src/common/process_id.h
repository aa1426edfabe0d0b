// Which numbers can name a process: the one check that the Node-API module's
// arguments and the signal code share.
#pragma once

#include <cmath>
#include <cstdint>

namespace torv {

// A whole number from 1 to 2^32 - 1: no process has any other id (pid 0 is
// the kernel's, or Windows' idle process, and never ours to signal).
inline bool IsProcessId(double value) {
  return value >= 1 && value <= 4294967295.0 && std::floor(value) == value;
}

}  // namespace torv
