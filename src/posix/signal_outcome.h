// kill()'s side of the conditional signal, as every POSIX platform sends it
// once the start time has been checked.
#pragma once

#include <errno.h>

#include <climits>
#include <cstdint>

#include "platform.h"

namespace torv {

// Whether kill() may be given `pid`: it takes 0 and negative ids (beyond
// INT_MAX once cast) for process groups, which are never signalled here.
inline bool SignallableId(uint32_t pid) {
  return pid != 0 && pid <= static_cast<uint32_t>(INT_MAX);
}

// The outcome of a call that sent a signal: 0, or -1 with errno, where
// ESRCH says that the process has ended.
inline SignalResult SignalCallOutcome(long result) {
  if (result == 0) return {SignalOutcome::kSignalled, 0};
  if (errno == ESRCH) return {SignalOutcome::kGone, 0};
  return {SignalOutcome::kFailed, errno};
}

}  // namespace torv
