// The process table with start times and names. One sysctl yields every
// record, so one thread does the whole walk. The per-process fields are not
// read on macOS yet: each entry has none known, so each is null.
#include <time.h>

#include "one_call_walk.h"
#include "system_table.h"

namespace torv {

ProcessTable ReadWholeTable(TableDetail detail, FieldSet, int32_t*) {
  return ReadSystemTable(detail);
}

double SteadyMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

ProcessTable CollectProcess(uint32_t pid, FieldSet fields) {
  int32_t error = 0;
  ProcessTable table = ReadWholeTable(TableDetail::kFull, fields, &error);
  ProcessTable one;
  for (ProcessInfo& p : table) {
    if (p.pid == pid) {
      one.push_back(std::move(p));
      break;
    }
  }
  return one;
}

}  // namespace torv
