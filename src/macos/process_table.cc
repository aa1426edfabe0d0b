// The process table for the add-on's pairs and for proclist, from one
// sysctl's records.
#include <errno.h>

#include "platform.h"
#include "system_table.h"

namespace torv {

ProcessPairList CollectProcessPairs() {
  ProcessPairList pairs;
  for (const ProcessInfo& p : ReadSystemTable(TableDetail::kPairs)) {
    pairs.push_back(p.pid);
    pairs.push_back(p.parentPid);
  }
  return pairs;
}

bool WalkProcessNames(ProcessWalkSink& sink) {
  errno = 0;
  const ProcessTable table = ReadSystemTable(TableDetail::kFull);
  if (table.empty()) {
    // The table's own failure, or for a table that is empty "no such
    // process", as on Linux.
    const int code = errno;
    if (code != 0)
      sink.OnFailure(WalkStep::kOpenTable, code);
    else
      sink.OnFailure(WalkStep::kFirstEntry, ESRCH);
    return false;
  }
  for (const ProcessInfo& p : table) sink.OnProcess(p.pid, p.parentPid, p.name.c_str());
  return true;
}

}  // namespace torv
